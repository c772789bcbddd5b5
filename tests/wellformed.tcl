# wellformed.tcl --
#
#	What a marked-up comparison ("tagdelta markup") must keep, checked on
#	a result: a small HTML lexer and one procedure for each property.
#	Sourced by the page tests, the page generator and the validator
#	script; it needs the tagdelta command only for sameWords.
#
#	Each check returns a list of problems, empty when the property holds.
#	A problem is one line of text that names what is wrong and where:
#	character offsets (from 0) and line numbers in the text concerned, and
#	a short excerpt around the place, with line breaks shown as \n.
#
#	The marks are the start tags <ins class="tagdelta-ins"> and <del
#	class="tagdelta-del">, written as exactly those bytes, each closed by
#	the first </ins> or </del> after it (a mark holds no ins or del of
#	its own); the page's own ins and del are elements like any other.
#	A removed list item, row, term, definition or group of them is a
#	removed element too: <li class="tagdelta-del"> (tr, dt, dd, div) up
#	to its own end tag, holding del marks.
#	A mark of form is <span class="tagdelta-form" title="...">, closed by
#	the first </span> after it: it holds words of the new text whose
#	form changed, and its tags are taken out with those of the ins marks.
#	Offsets count characters of the Tcl string; the
#	lexer's delimiters and whitespace are all ASCII, so for UTF-8 text
#	characters and bytes cut the text at the same places.

namespace eval ::wf {
    # The library's element list: one line a known element,
    # ELEMENT(id, "name", EF_FLAG | ..., LOOK_...).
    variable elementsFile [file join [file dirname [file dirname \
	[file normalize [info script]]]] src html elements.def]

    # namesWith --
    #
    #	The names of the elements of the list with the flag EF_flag.

    proc namesWith {flag} {
	variable elementsFile
	set f [open $elementsFile r]
	set text [read $f]
	close $f
	set names {}
	foreach {- name flags} [regexp -all -inline -line \
		{^ELEMENT\(\w+, "(\w+)", ([^,)]*), [^)]*\)$} $text] {
	    if {"EF_$flag" in [regexp -all -inline {EF_\w+} $flags]} {
		lappend names $name
	    }
	}
	return $names
    }

    # Elements that have no end tag.
    variable voidNames [namesWith VOID]
    # Elements whose content is raw text, up to their own end tag (or, for
    # plaintext, to the end of the text).
    variable rawNames [namesWith RAW]
    # Elements whose whole content holds no words.
    variable excludedNames [namesWith EXCLUDED]

    # The start tags of the marks, by element.
    variable markTags [dict create \
	ins {<ins class="tagdelta-ins">} del {<del class="tagdelta-del">}]
    # The start tag of a mark of form, as a regular expression.
    variable formTagRe {<span class="tagdelta-form" title="[^"<>]*">}
    # The removed blocks that are not inside a del mark: a list item, a
    # row, a term, a definition or a group of them (a div in a dl) with
    # the del mark's class, up to its own end tag.
    variable blockNames {li tr dt dd div}

    # A start or end tag from its "<": the name, then attributes, each a
    # name, optionally "=" and a quoted or unquoted value, up to the first
    # ">" outside quotes. The look-aheads make the parse the one the
    # tokenizer states call for: a tag name ends at whitespace, "/" or
    # ">", an attribute name at whitespace, "/", "=" or ">", an unquoted
    # value at whitespace or ">", an "=" after a name
    # always starts its value, and a quote opens a value only right after
    # "=". No match means the text ends inside the tag.
    variable tagRe [string map [list WS {\t\n\f\r }] {\A</?([A-Za-z][^WS/>]*)(?=[WS/>])(?:[WS/]|[^WS/>][^WS/=>]*(?=[WS/=>]|$)(?:[WS]*=[WS]*(?:"[^"]*"|'[^']*'|[^WS>"'][^WS>]*(?=[WS>]|$)|(?=>))|(?![WS]*=)))*>}]
}

#----------------------------------------------------------------------
# The lexer
#----------------------------------------------------------------------

# ::wf::lex --
#
#	Cuts an HTML text into items, in text order. Each item is a list
#	{kind from to name selfClosing}: the characters from up to but not
#	including to, and for tags the lower-case name and whether the tag
#	ends with "/>". The kinds:
#	    text     text outside tags, with no words in an excluded region
#	    xtext    text inside an excluded region (select, svg, math,
#		     template): no words
#	    start    a start tag
#	    end      an end tag
#	    comment  "<!--" up to the first "-->" or "--!>", or the end
#	    decl     "<!" or "<?" (doctype, CDATA, processing instruction), or
#		     "</" not followed by a letter: up to the next ">"
#	    raw      the content of script, style, xmp, iframe, noembed,
#		     noframes, noscript, title and textarea (up to the first
#		     "</NAME" followed by whitespace, "/" or ">"), and all that
#		     follows <plaintext>
#	    none     "</>", and a tag cut off by the end of the text: neither
#		     tag nor text
#	A "<" that starts none of these is text.

proc ::wf::lex {text} {
    variable rawNames
    variable excludedNames
    variable tagRe
    set n [string length $text]
    set items {}
    set textFrom 0		;# where the current text run started
    set at 0
    set region ""		;# the excluded element we are in, if any
    set depth 0			;# how many of it are open
    while {$at < $n} {
	set lt [string first < $text $at]
	if {$lt < 0} {
	    break
	}
	set next [string index $text $lt+1]
	set kind ""
	set name ""
	set selfClosing 0
	if {$next eq "!"} {
	    if {[string range $text $lt+2 $lt+3] eq "--"} {
		set kind comment
		if {[string index $text $lt+4] eq ">"} {
		    set end [expr {$lt + 5}]
		} elseif {[string range $text $lt+4 $lt+5] eq "->"} {
		    set end [expr {$lt + 6}]
		} else {
		    set end $n
		    set close [string first --> $text $lt+4]
		    if {$close >= 0} {
			set end [expr {$close + 3}]
		    }
		    set close [string first --!> $text $lt+4]
		    if {$close >= 0 && $close + 4 < $end} {
			set end [expr {$close + 4}]
		    }
		}
	    } else {
		set kind decl
	    }
	} elseif {$next eq "?"} {
	    set kind decl
	} elseif {$next eq "/"} {
	    set after [string index $text $lt+2]
	    if {$after eq ">"} {
		set kind none
		set end [expr {$lt + 3}]
	    } elseif {[string match {[A-Za-z]} $after]} {
		set kind end
	    } else {
		set kind decl
	    }
	} elseif {[string match {[A-Za-z]} $next]} {
	    set kind start
	}
	if {$kind eq ""} {
	    # A "<" that is text: the run goes on.
	    set at [expr {$lt + 1}]
	    continue
	}
	if {$kind eq "decl"} {
	    set close [string first > $text $lt+2]
	    set end [expr {$close < 0 ? $n : $close + 1}]
	} elseif {$kind in {start end}} {
	    if {[regexp -start $lt -indices $tagRe $text whole nameAt]} {
		set end [expr {[lindex $whole 1] + 1}]
		set name [string tolower [string range $text {*}$nameAt]]
		set selfClosing [expr {$kind eq "start"
		    && [string index $text $end-2] eq "/"}]
	    } else {
		set kind none
		set end $n
	    }
	}
	if {$textFrom < $lt} {
	    lappend items [list [expr {$region eq "" ? "text" : "xtext"}] \
		$textFrom $lt {} 0]
	}
	lappend items [list $kind $lt $end $name $selfClosing]
	set at $end
	set textFrom $end

	# Excluded regions: foreign elements written "<svg/>" are empty.
	if {$kind eq "start" && $name in $excludedNames} {
	    set empty [expr {$selfClosing && $name in {svg math}}]
	    if {$region eq "" && !$empty} {
		set region $name
		set depth 1
	    } elseif {$name eq $region && !$empty} {
		incr depth
	    }
	} elseif {$kind eq "end" && $name eq $region} {
	    if {[incr depth -1] == 0} {
		set region ""
	    }
	}

	# Raw text after the start tag of a raw-text element.
	if {$kind eq "start" && ($name in $rawNames || $name eq "plaintext")} {
	    set stop $n
	    if {$name ne "plaintext"
		    && [regexp -nocase -start $end -indices \
			"</$name\[\t\n\f\r />\]" $text found]} {
		set stop [lindex $found 0]
	    }
	    if {$end < $stop} {
		lappend items [list raw $end $stop {} 0]
	    }
	    set at $stop
	    set textFrom $stop
	}
    }
    if {$textFrom < $n} {
	lappend items [list [expr {$region eq "" ? "text" : "xtext"}] \
	    $textFrom $n {} 0]
    }
    return $items
}

#----------------------------------------------------------------------
# Helpers
#----------------------------------------------------------------------

# ::wf::where --
#
#	Names a place in a text for a problem: "offset N (line L) «excerpt»",
#	the excerpt running from 30 characters before to 30 after.

proc ::wf::where {text offset} {
    set line [expr {[regexp -all \n [string range $text 0 $offset-1]] + 1}]
    set from [expr {max(0, $offset - 30)}]
    set excerpt [string range $text $from $offset-1]\u2038[string range $text $offset $offset+29]
    set excerpt [string map {\n \\n \r \\r \t \\t} $excerpt]
    return "offset $offset (line $line) \u00ab$excerpt\u00bb"
}

# ::wf::firstDifference --
#
#	The index of the first character at which two strings differ (the
#	length of the shorter one when it is a prefix of the other).

proc ::wf::firstDifference {a b} {
    set lo 0
    set hi [expr {min([string length $a], [string length $b])}]
    # Halving: compare whole ranges rather than character by character.
    while {$lo < $hi} {
	set mid [expr {($lo + $hi + 1) / 2}]
	if {[string range $a $lo $mid-1] eq [string range $b $lo $mid-1]} {
	    set lo $mid
	} else {
	    set hi [expr {$mid - 1}]
	}
    }
    return $lo
}

# ::wf::sourceOffset --
#
#	Maps an index of a derived string back to the text it was made from.
#	pieces is a list of {derivedStart sourceStart} pairs in ascending
#	order, one for each stretch copied unchanged.

proc ::wf::sourceOffset {pieces index} {
    set best {0 0}
    foreach piece $pieces {
	if {[lindex $piece 0] > $index} {
	    break
	}
	set best $piece
    }
    lassign $best derived source
    return [expr {$source + $index - $derived}]
}

# ::wf::cut --
#
#	Removes from a text every span from the tag open to the first tag
#	close after it (both included; an unclosed span runs to the end),
#	and, for each {dropRe dropClose} of drops, every tag that the regular
#	expression dropRe matches and the first tag dropClose after it (open,
#	close and dropClose are plain strings). Returns {rest pieces}, pieces
#	mapping rest back to text as sourceOffset reads them.

proc ::wf::cut {text open close drops} {
    set alternatives [list [regsub -all {[][\\^$.*+?(){}|/]} $open {\\&}]]
    foreach drop $drops {
	lappend alternatives "(?:[lindex $drop 0])"
    }
    set re [join $alternatives |]
    set rest ""
    set pieces {}
    set at 0
    set n [string length $text]
    while {$at < $n && [regexp -start $at -indices $re $text found]} {
	lassign $found from to
	if {$from > $at} {
	    lappend pieces [list [string length $rest] $at]
	    append rest [string range $text $at $from-1]
	}
	if {[string range $text $from $to] eq $open} {
	    set stop [string first $close $text $to+1]
	    set at [expr {$stop < 0 ? $n : $stop + [string length $close]}]
	} else {
	    set at [expr {$to + 1}]
	    # The mark's end: the first dropClose of its kind after it.
	    foreach drop $drops {
		lassign $drop dropRe dropClose
		if {[regexp "^(?:$dropRe)\$" [string range $text $from $to]]} {
		    break
		}
	    }
	    set stop [string first $dropClose $text $at]
	    if {$stop >= 0} {
		lappend pieces [list [string length $rest] $at]
		append rest [string range $text $at $stop-1]
		set at [expr {$stop + [string length $dropClose]}]
	    }
	}
    }
    if {$at < $n} {
	lappend pieces [list [string length $rest] $at]
	append rest [string range $text $at end]
    }
    return [list $rest $pieces]
}

# ::wf::withoutRemovedBlocks --
#
#	Takes out of a result every removed block that stands outside a del
#	mark (see blockNames), from its start tag to the end tag that closes
#	it, counting the tags of its name in between. Returns {rest pieces}
#	as cut does.

proc ::wf::withoutRemovedBlocks {text} {
    variable blockNames
    set rest ""
    set pieces {}
    set at 0
    set open ""			;# the name of the block being taken out
    set depth 0
    foreach item [lex $text] {
	lassign $item kind from to name
	if {$open eq ""} {
	    if {$kind eq "start" && $name in $blockNames && [string range \
		    $text $from $to-1] eq "<$name class=\"tagdelta-del\">"} {
		lappend pieces [list [string length $rest] $at]
		append rest [string range $text $at $from-1]
		set open $name
		set depth 0
	    }
	    continue
	}
	if {$name ne $open} {
	    continue
	}
	if {$kind eq "start"} {
	    incr depth
	} elseif {$kind eq "end" && [incr depth -1] < 0} {
	    set open ""
	    set at $to
	}
    }
    if {$open eq ""} {
	lappend pieces [list [string length $rest] $at]
	append rest [string range $text $at end]
    }
    return [list $rest $pieces]
}

# ::wf::runsIn --
#
#	The runs of characters other than whitespace in a string, as
#	regexp -indices gives them ({first last} each). A no-break space
#	(U+00A0, "&nbsp;", "&#160;", "&#xA0;", each with its ";" or
#	without) is whitespace to a reader, as it is to markup.

proc ::wf::runsIn {string} {
    set runs {}
    foreach run [regexp -all -inline -indices {[^\x09-\x0d ]+} $string] {
	lassign $run first last
	set word [string range $string $first $last]
	if {![regexp {&|\u00a0} $word]} {
	    lappend runs $run
	    continue
	}
	set at 0
	foreach space [regexp -all -inline -indices \
		{&nbsp;?|&#0*160(?![0-9]);?|&#[xX]0*[aA]0(?![0-9a-fA-F]);?|\u00a0} \
		$word] {
	    lassign $space spaceFirst spaceLast
	    if {$spaceFirst > $at} {
		lappend runs [list [expr {$first + $at}] \
		    [expr {$first + $spaceFirst - 1}]]
	    }
	    set at [expr {$spaceLast + 1}]
	}
	if {$first + $at <= $last} {
	    lappend runs [list [expr {$first + $at}] $last]
	}
    }
    return $runs
}

# ::wf::wordRuns --
#
#	The runs of non-whitespace word characters of a lexed text (runsIn):
#	a list of {from to} ranges (to exclusive) inside its text items, in
#	order.

proc ::wf::wordRuns {text items} {
    set runs {}
    foreach item $items {
	lassign $item kind from to
	if {$kind ne "text"} {
	    continue
	}
	foreach run [runsIn [string range $text $from $to-1]] {
	    lassign $run runFrom runLast
	    lappend runs [list [expr {$from + $runFrom}] \
		[expr {$from + $runLast + 1}]]
	}
    }
    return $runs
}

# ::wf::joinRuns --
#
#	The characters of a list of runs of text, joined, and the pieces that
#	map them back to the text.

proc ::wf::joinRuns {text runs} {
    set joined ""
    set pieces {}
    foreach run $runs {
	lassign $run from to
	lappend pieces [list [string length $joined] $from]
	append joined [string range $text $from $to-1]
    }
    return [list $joined $pieces]
}

# ::wf::markOf --
#
#	The mark that a lexed item of a text starts: ins or del for the
#	start tag of an ins or del mark, span for that of a mark of form,
#	else "".

proc ::wf::markOf {text item} {
    variable markTags
    variable formTagRe
    lassign $item kind from to name
    if {$kind ne "start"} {
	return ""
    }
    set tag [string range $text $from $to-1]
    if {($name in {ins del} && $tag eq [dict get $markTags $name])
	    || ($name eq "span" && [regexp "^$formTagRe\$" $tag])} {
	return $name
    }
    return ""
}

# ::wf::tagText --
#
#	The text of a lexed tag item, for messages.

proc ::wf::tagText {text item} {
    set tag [string range $text [lindex $item 1] [lindex $item 2]-1]
    if {[string length $tag] > 40} {
	set tag "[string range $tag 0 36]...>"
    }
    return [string map {\n \\n \r \\r \t \\t} $tag]
}

# ::wf::balance --
#
#	Checks that the items from index first to index last of a lexed text
#	form a balanced fragment: every start tag of an element that is
#	neither void nor written "/>" is closed by its end tag inside the
#	range, properly nested, and no end tag in the range closes an element
#	opened before it. what names the range in messages.

proc ::wf::balance {text items first last what} {
    variable voidNames
    set problems {}
    set open {}			;# {name item} of each open element
    for {set k $first} {$k <= $last} {incr k} {
	set item [lindex $items $k]
	lassign $item kind from to name selfClosing
	if {$kind eq "start"} {
	    if {!$selfClosing && $name ni $voidNames} {
		lappend open [list $name $item]
	    }
	} elseif {$kind eq "end"} {
	    set tag [tagText $text $item]
	    if {[llength $open] == 0} {
		lappend problems "$what: $tag at [where $text $from] closes\
		    an element opened outside it"
		continue
	    }
	    lassign [lindex $open end] topName topItem
	    if {$topName eq $name} {
		set open [lrange $open 0 end-1]
		continue
	    }
	    lappend problems "$what: $tag at [where $text $from] does not\
		close the [tagText $text $topItem] opened at\
		[where $text [lindex $topItem 1]]"
	    # Recover: close what it closes when it is open, else skip it.
	    for {set d [expr {[llength $open] - 1}]} {$d >= 0} {incr d -1} {
		if {[lindex $open $d 0] eq $name} {
		    set open [lrange $open 0 $d-1]
		    break
		}
	    }
	}
    }
    foreach entry $open {
	set item [lindex $entry 1]
	lappend problems "$what: [tagText $text $item] opened at\
	    [where $text [lindex $item 1]] is not closed inside it"
    }
    return $problems
}

#----------------------------------------------------------------------
# The properties
#----------------------------------------------------------------------

# ::wf::balancedMarks --
#
#	Balanced marks: every mark's start tag (marks of form included) is
#	closed by its own end tag with no ins or del tag, nor a mark of form,
#	between them (marks never nest and none is left open), and what lies
#	between a
#	mark and its end is a balanced fragment (see balance).

proc ::wf::balancedMarks {result {items {}}} {
    if {[llength $items] == 0} {
	set items [lex $result]
    }
    set problems {}
    set mark ""			;# the open mark's name, if any
    set markAt 0		;# index of its item
    set k -1
    foreach item $items {
	incr k
	lassign $item kind from to name
	set ours [markOf $result $item]
	if {$mark eq "" && $ours eq ""} {
	    continue		;# The page's own.
	}
	if {$kind ni {start end} || !($name in {ins del}
		|| ($name eq "span" && "span" in [list $mark $ours]))} {
	    continue
	}
	set tag [tagText $result $item]
	set openTag [expr {$mark eq "" ? ""
	    : [tagText $result [lindex $items $markAt]]}]
	set openFrom [lindex $items $markAt 1]
	if {$kind eq "start"} {
	    if {$mark ne ""} {
		lappend problems "mark $tag at [where $result $from] opens\
		    inside the $openTag opened at [where $result $openFrom]"
		continue
	    }
	    set mark $name
	    set markAt $k
	} elseif {$name ne $mark} {
	    lappend problems "end mark $tag at [where $result $from] stands\
		inside the $openTag opened at [where $result $openFrom]"
	} else {
	    lappend problems {*}[balance $result $items [expr {$markAt + 1}] \
		[expr {$k - 1}] "the $openTag at [where $result $openFrom]"]
	    set mark ""
	}
    }
    if {$mark ne ""} {
	lappend problems "mark [tagText $result [lindex $items $markAt]]\
	    opened at [where $result [lindex $items $markAt 1]] is never closed"
    }
    return $problems
}

# ::wf::newTextSurvives --
#
#	The new text survives: the result without every removed block and
#	every del mark with their words, and without the tags of every ins
#	mark, is the new text, byte for byte.

proc ::wf::newTextSurvives {result new} {
    variable markTags
    variable formTagRe
    set insRe [regsub -all {[][\\^$.*+?(){}|/]} [dict get $markTags ins] {\\&}]
    lassign [withoutRemovedBlocks $result] unblocked blockPieces
    lassign [cut $unblocked [dict get $markTags del] </del> \
	[list [list $insRe </ins>] [list $formTagRe </span>]]] rest pieces
    if {$rest eq $new} {
	return {}
    }
    set at [firstDifference $rest $new]
    return [list "the result without its removed spans and marks differs\
	from the new text at [where $new $at]; the result there:\
	[where $result [sourceOffset $blockPieces [sourceOffset $pieces $at]]]"]
}

# ::wf::oldTextSurvives --
#
#	The old text survives in markup's result for the old side (-side
#	old): without every ins mark with its words, and without the tags of
#	every del mark, it is the old text, byte for byte.

proc ::wf::oldTextSurvives {result old} {
    variable markTags
    set delRe [regsub -all {[][\\^$.*+?(){}|/]} [dict get $markTags del] {\\&}]
    lassign [cut $result [dict get $markTags ins] </ins> \
	[list [list $delRe </del>]]] rest pieces
    if {$rest eq $old} {
	return {}
    }
    set at [firstDifference $rest $old]
    return [list "the old side without its added spans and marks differs\
	from the old text at [where $old $at]; the result there:\
	[where $result [sourceOffset $pieces $at]]"]
}

# ::wf::oldWordsSurvive --
#
#	The old words survive: the result without every ins mark and its
#	words holds the words of the old text in order: its word characters
#	with all whitespace dropped equal those of the old text.

proc ::wf::oldWordsSurvive {result old} {
    variable markTags
    lassign [cut $result [dict get $markTags ins] </ins> {}] rest restPieces
    lassign [joinRuns $rest [wordRuns $rest [lex $rest]]] got gotPieces
    lassign [joinRuns $old [wordRuns $old [lex $old]]] want wantPieces
    if {$got eq $want} {
	return {}
    }
    set at [firstDifference $got $want]
    if {$at >= [string length $want]} {
	set oldPlace "the end of the old words"
    } else {
	set oldPlace [where $old [sourceOffset $wantPieces $at]]
    }
    if {$at >= [string length $got]} {
	set resultPlace "the end of the words left"
    } else {
	set resultPlace [where $result [sourceOffset $restPieces \
	    [sourceOffset $gotPieces $at]]]
    }
    return [list "the words left without the added spans differ from the\
	old words after $at characters: old text at $oldPlace; result at\
	$resultPlace"]
}

# ::wf::markedWords --
#
#	The word characters inside the ins marks and inside the del marks of
#	a lexed result, whitespace dropped: a dict with keys ins and del,
#	each {joined pieces}. A mark runs from its start tag to the next end
#	tag of its element.

proc ::wf::markedWords {result items} {
    set runs [dict create ins {} del {}]
    set mark ""
    foreach item $items {
	lassign $item kind from to name
	if {$mark eq "" && [markOf $result $item] ne ""} {
	    set mark $name
	} elseif {$kind eq "end" && $name eq $mark} {
	    set mark ""
	} elseif {$kind eq "text" && $mark in {ins del}} {
	    dict lappend runs $mark {*}[wordRuns $result [list $item]]
	}
    }
    dict map {kind kindRuns} $runs {joinRuns $result $kindRuns}
}

# ::wf::expectedWords --
#
#	The word characters that the opcodes call for in the marks of one
#	kind: for each opcode of the given tags, the characters of tokens
#	first..last-1 of the text (fields firstField and lastField of the
#	opcode) that are word characters of the whole text, whitespace
#	dropped, joined. Returns {joined pieces}, pieces into the text.

proc ::wf::expectedWords {text tokens ops tags firstField lastField} {
    # Where each token starts, and one more for the end.
    set starts {}
    set offset 0
    foreach token $tokens {
	lappend starts $offset
	incr offset [string length $token]
    }
    lappend starts $offset
    set runs [wordRuns $text [lex $text]]
    set picked {}
    set r 0
    set count [llength $runs]
    foreach op $ops {
	if {[lindex $op 0] ni $tags} {
	    continue
	}
	set from [lindex $starts [lindex $op $firstField]]
	set to [lindex $starts [lindex $op $lastField]]
	# Opcodes come in text order: skip the runs that end before this one.
	while {$r < $count && [lindex $runs $r 1] <= $from} {
	    incr r
	}
	for {set s $r} {$s < $count} {incr s} {
	    lassign [lindex $runs $s] runFrom runTo
	    if {$runFrom >= $to} {
		break
	    }
	    lappend picked [list [expr {max($runFrom, $from)}] \
		[expr {min($runTo, $to)}]]
	}
    }
    return [joinRuns $text $picked]
}

# ::wf::sameWords --
#
#	The marks hold the words that markup's alignment changes: the word
#	characters inside the ins marks, whitespace dropped and joined in
#	order, are those of the new text's units that the insert and replace
#	opcodes of "tagdelta alignment" add; those inside the del marks are
#	those of the old text's units that the delete and replace opcodes
#	remove. what names the result in messages.

proc ::wf::sameWords {result old new {what result}} {
    lassign [tagdelta alignment $old $new] oldTokens newTokens ops
    set got [markedWords $result [lex $result]]
    set problems {}
    foreach {kind text tokens first last tags textName} [list \
	    ins $new $newTokens 3 4 {insert replace} "new text" \
	    del $old $oldTokens 1 2 {delete replace} "old text"] {
	lassign [expectedWords $text $tokens $ops $tags $first $last] \
	    want wantPieces
	lassign [dict get $got $kind] have havePieces
	if {$have eq $want} {
	    continue
	}
	set at [firstDifference $have $want]
	if {$at >= [string length $want]} {
	    set wantPlace "after the last of them"
	} else {
	    set wantPlace "at [where $text [sourceOffset $wantPieces $at]] of\
		the $textName"
	}
	if {$at >= [string length $have]} {
	    set havePlace "after the last marked word"
	} else {
	    set havePlace "at [where $result [sourceOffset $havePieces $at]]"
	}
	lappend problems "$what: the words in the $kind marks differ from\
	    those the opcodes call for after $at characters\
	    ([string length $have] marked, [string length $want] called for):\
	    called for $wantPlace; marked $havePlace"
    }
    return $problems
}

# ::wf::marksOf --
#
#	The marks of a lexed result, in order: each the text from its start
#	tag to its end tag, both included.

proc ::wf::marksOf {result items} {
    set marks {}
    set mark ""
    foreach item $items {
	lassign $item kind from to name
	if {$mark eq "" && [markOf $result $item] ne ""} {
	    set mark $name
	    set markFrom $from
	} elseif {$mark ne "" && $kind eq "end" && $name eq $mark} {
	    lappend marks [string range $result $markFrom $to-1]
	    set mark ""
	}
    }
    return $marks
}

# ::wf::markSequence --
#
#	The marks of a result (marksOf) as they are compared between the
#	full result and the summary: the ins marks and the marks of form as
#	written, and for each run of del marks with no other mark between
#	them one element "del WORDS", the bytes of their words with tags and
#	whitespace left out. The full result writes a removed run of whole
#	blocks as blocks, a del in each cell or item, where the summary
#	writes one del of the same words.

proc ::wf::markSequence {marks} {
    set sequence {}
    set removed ""
    foreach mark $marks {
	if {[string match <del* $mark]} {
	    regsub -all {<[^>]*>|\s+} $mark "" words
	    append removed $words
	    continue
	}
	if {$removed ne ""} {
	    lappend sequence "del $removed"
	    set removed ""
	}
	lappend sequence $mark
    }
    if {$removed ne ""} {
	lappend sequence "del $removed"
    }
    return $sequence
}

# ::wf::summaryShape --
#
#	The shape of a changes-only result: a sequence of change blocks,
#	each <div class="tagdelta-change"> (with a second class
#	tagdelta-in-NAME for the element its words stand in) up to its own
#	</div>, and gaps, each exactly <p class="tagdelta-gap">&#8230;</p>,
#	no two gaps in a row; nothing else at the top.

proc ::wf::summaryShape {result items} {
    variable voidNames
    set gap {<p class="tagdelta-gap">&#8230;</p>}
    set problems {}
    set depth 0
    set last ""			;# the last block at the top: change or gap
    foreach item $items {
	lassign $item kind from to name selfClosing
	if {$depth == 0} {
	    set tag [string range $result $from $to-1]
	    if {$kind eq "start" && $name eq "div" && [regexp \
		    {^<div class="tagdelta-change(?: tagdelta-in-[a-z0-9]+)?">$} \
		    $tag]} {
		set last change
	    } elseif {$kind eq "start" && $name eq "p"
		    && [string range $result $from \
			[expr {$from + [string length $gap] - 1}]] eq $gap} {
		if {$last eq "gap"} {
		    lappend problems "two gaps in a row at [where $result $from]"
		}
		set last gap
	    } else {
		lappend problems "[tagText $result $item] at\
		    [where $result $from] is neither a change block nor a gap"
	    }
	}
	if {$kind eq "start" && !$selfClosing && $name ni $voidNames} {
	    incr depth
	} elseif {$kind eq "end" && $depth > 0} {
	    incr depth -1
	}
    }
    return $problems
}

# ::wf::changesOnly --
#
#	A changes-only result, the summary of markup of old and new: one
#	balanced fragment as a whole (see balance), of change blocks and
#	gaps (see summaryShape), with balanced marks, which are those of the
#	full result, in its order (a run of dels compared by its words, see
#	markSequence).

proc ::wf::changesOnly {result old new} {
    set items [lex $result]
    set problems [balance $result $items 0 [expr {[llength $items] - 1}] \
	"the changes-only result"]
    lappend problems {*}[summaryShape $result $items]
    lappend problems {*}[balancedMarks $result $items]
    set full [tagdelta markup $old $new]
    set want [markSequence [marksOf $full [lex $full]]]
    set have [markSequence [marksOf $result $items]]
    if {$have ne $want} {
	for {set k 0} {$k < [llength $have]
		&& [lindex $have $k] eq [lindex $want $k]} {incr k} {}
	lappend problems "the changes-only result holds [llength $have]\
	    marks, the full result [llength $want]; the first that differ\
	    (number $k): [list [lindex $have $k]] and [list [lindex $want $k]]"
    }
    return $problems
}
