# markcounts.tcl --
#
#	The words that a result of "tagdelta markup" holds in its marks,
#	counted as "tagdelta stats" counts words, so that the tests can hold
#	stats to what markup writes. A word is a run of bytes other than
#	whitespace (a no-break space is whitespace, ::wf::runsIn) in text
#	outside tags, comments, raw text and the excluded
#	regions (wellformed.tcl's lexer); the tags of inline elements (and of
#	elements not known by name) do not cut it, those of the other known
#	elements and br do, and so do text of an excluded region and the end
#	of a mark. The words of an ins mark are those of the new text, cut
#	where an edit operation of markup's alignment ends as stats cuts
#	them, so that a word whose parts two ins marks of one operation hold
#	("un" in a b element, "done" after it) is one word.

source [file join [file dirname [file normalize [info script]]] wellformed.tcl]

namespace eval ::mc {
    # The elements whose tags cut a word: the known ones that are not
    # inline, and br.
    variable cutNames {br}
    apply {{} {
	variable cutNames
	set inline [::wf::namesWith INLINE]
	set f [open $::wf::elementsFile r]
	set text [read $f]
	close $f
	foreach {- name} [regexp -all -inline -line \
		{^ELEMENT\(\w+, "(\w+)", [^)]*\)$} $text] {
	    if {$name ni $inline} {
		lappend cutNames $name
	    }
	}
    } ::mc}
}

# ::mc::step --
#
#	Counts the words that start in the characters [from, to) of a lexed
#	item of text, or passes a tag or other item: whether a word runs on
#	into what follows is in the variable named inWordVar.
#
# Results:
#	The number of words that start there.

proc ::mc::step {text item from to inWordVar} {
    variable cutNames
    upvar 1 $inWordVar inWord
    lassign $item kind - - name
    switch -- $kind {
	text {
	    if {$from >= $to} {
		return 0
	    }
	    set words 0
	    set last -1
	    foreach run [::wf::runsIn [string range $text $from $to-1]] {
		lassign $run runFrom last
		if {!($runFrom == 0 && $inWord)} {
		    incr words
		}
	    }
	    set inWord [expr {$last == $to - $from - 1}]
	    return $words
	}
	xtext {
	    set inWord 0
	}
	start - end {
	    if {$name in $cutNames} {
		set inWord 0
	    }
	}
    }
    return 0
}

# ::mc::insRanges --
#
#	The stretches of the new text that the ins marks of a result hold:
#	a list of {from to} offsets into the new text, in order. Without its
#	removed blocks, del marks and the tags of marks of form, the result
#	is the new text with the tags of the ins marks in it.

proc ::mc::insRanges {result} {
    set insTag [dict get $::wf::markTags ins]
    lassign [::wf::withoutRemovedBlocks $result] unblocked
    lassign [::wf::cut $unblocked [dict get $::wf::markTags del] </del> \
	[list [list $::wf::formTagRe </span>]]] rest
    set ranges {}
    set shift 0			;# bytes of ins tags before
    set at 0
    while {[set open [string first $insTag $rest $at]] >= 0} {
	set from [expr {$open + [string length $insTag]}]
	set close [string first </ins> $rest $from]
	if {$close < 0} {
	    set close [string length $rest]
	}
	incr shift [string length $insTag]
	lappend ranges [list [expr {$from - $shift}] [expr {$close - $shift}]]
	incr shift 6
	set at [expr {$close + 6}]
    }
    return $ranges
}

# ::mc::markedWordCounts --
#
#	The words in the ins marks and in the del marks of result, markup's
#	result for the texts old and new, as stats counts them.
#
# Results:
#	{added removed}.

proc ::mc::markedWordCounts {result old new} {
    # The del marks, each on its own, wherever they stand (in removed
    # blocks too).
    set removed 0
    set inDel 0
    foreach item [::wf::lex $result] {
	if {!$inDel} {
	    if {[::wf::markOf $result $item] eq "del"} {
		set inDel 1
		set inWord 0
	    }
	    continue
	}
	lassign $item kind from to name
	if {$kind eq "end" && $name eq "del"} {
	    set inDel 0
	    continue
	}
	incr removed [step $result $item $from $to inWord]
    }

    # The ins marks, as stretches of the new text, operation by operation.
    lassign [tagdelta alignment $old $new] - newUnits ops
    set starts {}
    set offset 0
    foreach unit $newUnits {
	lappend starts $offset
	incr offset [string length $unit]
    }
    lappend starts $offset
    set ranges [insRanges $result]
    set items [::wf::lex $new]
    set added 0
    set k 0			;# the first item that may overlap an op
    set r 0			;# the first ins stretch that may
    foreach op $ops {
	lassign $op tag - - j1 j2
	if {$tag ni {insert replace}} {
	    continue
	}
	set opFrom [lindex $starts $j1]
	set opTo [lindex $starts $j2]
	while {$k < [llength $items] && [lindex $items $k 2] <= $opFrom} {
	    incr k
	}
	set inWord 0
	for {set m $k} {$m < [llength $items]} {incr m} {
	    set item [lindex $items $m]
	    lassign $item kind from to
	    if {$from >= $opTo} {
		break
	    }
	    if {$kind ne "text"} {
		step $new $item $from $to inWord
		continue
	    }
	    # The marked parts of the text that lies in the operation;
	    # what lies between them is unmarked and cuts a word.
	    set at [expr {max($from, $opFrom)}]
	    set end [expr {min($to, $opTo)}]
	    while {$r < [llength $ranges] && [lindex $ranges $r 1] <= $at} {
		incr r
	    }
	    for {set s $r} {$s < [llength $ranges]} {incr s} {
		lassign [lindex $ranges $s] insFrom insTo
		if {$insFrom >= $end} {
		    break
		}
		if {$insFrom > $at} {
		    set inWord 0
		}
		set at [expr {max($at, $insFrom)}]
		set stop [expr {min($end, $insTo)}]
		incr added [step $new $item $at $stop inWord]
		set at $stop
	    }
	    if {$at < $end} {
		set inWord 0
	    }
	}
    }
    return [list $added $removed]
}
