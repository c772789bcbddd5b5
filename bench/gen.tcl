# gen.tcl --
#
#	Seeded generators of the benchmark's input texts: synthetic HTML
#	documents with a Zipf-like vocabulary, pieces cut from real HTML
#	manuals, an editor that changes a given share of the words of a text,
#	and the adversarial inputs (a long table, interleaved lists, repetitive
#	texts, words crafted against a hash).
#
#	Everything here is deterministic: the same seed and size give the same
#	bytes on every machine, as Tcl's rand() is a fixed Park-Miller generator
#	reseeded by srand().
#
#	Sourced by bench.tcl. Run alone it writes one text to a file:
#	    tclsh gen.tcl document SEED SIZE OUTFILE
#	    tclsh gen.tcl edit INFILE PERCENT SEED OUTFILE
#	    tclsh gen.tcl table ROWS SEED OUTFILE
#	    tclsh gen.tcl interleaved PAIRS LETTER OUTFILE
#	    tclsh gen.tcl repetitive KIND WORDS old|new OUTFILE

namespace eval gen {
    variable vocab {}		;# words, most frequent first
    variable nv1 0		;# [llength $vocab] + 1, for the sampler

    # The most frequent words of running English text, roughly in rank
    # order; they take the top ranks of the vocabulary so that the very
    # common tokens are real words.
    variable common {
	the of and to a in is that for it as was with be by on not he I
	this are or his from at which but have an they you were her she
	there been one all we their has would when if so no will more can
	who out up said about what its some into than them only other time
	new may these two could first any my like over then now also after
	did well made most such where must should through each between
	under how many before those very used same because while both three
	just own back being here without during against might another
	value file function data system user default return list string
	module object example method class number name type error line
	set called option first following case section
    }
    # A few words outside ASCII, as real manuals have them.
    variable foreign "caf\u00e9 na\u00efve fa\u00e7ade Z\u00fcrich r\u00e9sum\u00e9 \u2013 \u201cquoted\u201d \u2026"
}

# gen::vocabulary --
#
#	Builds the vocabulary once: the common words, then about 30,000
#	invented words made of syllables, all distinct.

proc gen::vocabulary {} {
    variable vocab
    variable nv1
    variable common
    variable foreign
    if {[llength $vocab]} {
	return
    }
    expr {srand(7)}
    set onsets {b c d f g h j k l m n p r s t v w z br ch cl cr dr fl fr gl
	gr pl pr sc sh sl sp st str th tr qu}
    set nuclei {a e i o u a e i o ai ea ee ie oa ou}
    set codas {"" "" "" n r s t l m nd nt rd st ck ng}
    set suffixes {ing ed er ly tion ment ness able s s es}
    set seen [dict create]
    foreach w $common {
	if {![dict exists $seen $w]} {
	    dict set seen $w 1
	    lappend vocab $w
	}
    }
    set nf 0
    while {[llength $vocab] < 30000} {
	set r [expr {rand()}]
	set n [expr {$r < 0.4 ? 1 : ($r < 0.85 ? 2 : 3)}]
	set w ""
	for {set k 0} {$k < $n} {incr k} {
	    append w [lindex $onsets [expr {int(rand() * [llength $onsets])}]] \
		[lindex $nuclei [expr {int(rand() * [llength $nuclei])}]] \
		[lindex $codas [expr {int(rand() * [llength $codas])}]]
	}
	if {rand() < 0.2} {
	    append w [lindex $suffixes [expr {int(rand() * [llength $suffixes])}]]
	}
	if {rand() < 0.03} {
	    set w [string totitle $w]
	}
	if {[dict exists $seen $w]} {
	    continue
	}
	dict set seen $w 1
	lappend vocab $w
	# Spread the non-ASCII words over the middle ranks.
	if {[llength $vocab] % 2000 == 0 && $nf < [llength $foreign]} {
	    lappend vocab [lindex $foreign $nf]
	    incr nf
	}
    }
    set nv1 [expr {[llength $vocab] + 1}]
}

# gen::word --
#
#	One word drawn with a Zipf-like law: rank r (0-based) comes with a
#	probability of about 1 / ((r + 1.5) ln N), so "the" is some 7 % of all
#	words and the first ten ranks are a quarter of them.

proc gen::word {} {
    variable vocab
    variable nv1
    lindex $vocab [expr {int(pow($nv1, rand())) - 1}]
}

# gen::pick --
#
#	One element of a list, uniformly.

proc gen::pick {list} {
    lindex $list [expr {int(rand() * [llength $list])}]
}

# gen::Flow --
#
#	Running text of n words with sentence case, punctuation, inline markup
#	(<b>, <em>, <code>, <a href=...>) and lines wrapped near 72 columns.
#	The column counter is the caller's variable colVar.

proc gen::Flow {n colVar {indent ""}} {
    upvar 1 $colVar col
    set out ""
    set start 1
    set open ""
    set left 0
    for {set k 0} {$k < $n} {incr k} {
	set w [word]
	if {$start} {
	    set w [string totitle $w]
	    set start 0
	}
	set pre ""
	if {$open eq "" && rand() < 0.04} {
	    set r [expr {rand()}]
	    if {$r < 0.3} {
		set open b
		set pre "<b>"
	    } elseif {$r < 0.6} {
		set open em
		set pre "<em>"
	    } elseif {$r < 0.75} {
		set open code
		set pre "<code class=\"literal\">"
	    } else {
		set open a
		set pre "<a href=\"[word]-[expr {int(rand() * 400)}].html#[word]\">"
	    }
	    set left [expr {1 + int(rand() * 3)}]
	}
	set w $pre$w
	if {$open ne ""} {
	    incr left -1
	    if {$left <= 0 || $k == $n - 1} {
		append w "</$open>"
		set open ""
	    }
	}
	if {$k == $n - 1} {
	    append w "."
	} elseif {$open eq ""} {
	    set r [expr {rand()}]
	    if {$r < 0.07} {
		append w ","
	    } elseif {$r < 0.12} {
		append w "."
		set start 1
	    } elseif {$r < 0.125} {
		append w ";"
	    } elseif {$r < 0.128} {
		append w "?"
		set start 1
	    }
	}
	if {$k > 0} {
	    if {$col + [string length $w] > 72} {
		append out "\n$indent"
		set col [string length $indent]
	    } else {
		append out " "
		incr col
	    }
	}
	append out $w
	incr col [string length $w]
    }
    return $out
}

# gen::Block --
#
#	One block of a document body: a heading, a paragraph, a list, a
#	table, a preformatted example or a note. Returns the HTML with its
#	trailing line feed.

proc gen::Block {id} {
    set col 0
    set r [expr {rand()}]
    if {$r < 0.03} {
	return "<h1 id=\"s$id\">[Flow [expr {2 + int(rand() * 4)}] col]</h1>\n"
    } elseif {$r < 0.12} {
	set h [expr {rand() < 0.6 ? "h2" : "h3"}]
	return "<$h id=\"s$id\">[Flow [expr {2 + int(rand() * 6)}] col]</$h>\n"
    } elseif {$r < 0.68} {
	set col 3
	return "<p>[Flow [expr {15 + int(rand() * 90)}] col]</p>\n"
    } elseif {$r < 0.83} {
	set tag [expr {rand() < 0.7 ? "ul" : "ol"}]
	set out "<$tag>\n"
	set items [expr {2 + int(rand() * 8)}]
	for {set k 0} {$k < $items} {incr k} {
	    set col 4
	    append out "<li>[Flow [expr {3 + int(rand() * 25)}] col {  }]</li>\n"
	}
	return "$out</$tag>\n"
    } elseif {$r < 0.90} {
	set cols [expr {2 + int(rand() * 4)}]
	set out "<table class=\"docutils\">\n<tr>"
	for {set c 0} {$c < $cols} {incr c} {
	    set col 0
	    append out "<th>[Flow [expr {1 + int(rand() * 2)}] col]</th>"
	}
	append out "</tr>\n"
	set rows [expr {2 + int(rand() * 12)}]
	for {set k 0} {$k < $rows} {incr k} {
	    append out "<tr>"
	    for {set c 0} {$c < $cols} {incr c} {
		set col 0
		if {rand() < 0.3} {
		    append out "<td>[expr {int(rand() * 10000)}]</td>"
		} else {
		    append out "<td>[Flow [expr {1 + int(rand() * 8)}] col]</td>"
		}
	    }
	    append out "</tr>\n"
	}
	return "$out</table>\n"
    } elseif {$r < 0.95} {
	set out "<pre>"
	set lines [expr {2 + int(rand() * 8)}]
	for {set k 0} {$k < $lines} {incr k} {
	    set line [string repeat "    " [expr {int(rand() * 3)}]]
	    set m [expr {1 + int(rand() * 6)}]
	    for {set t 0} {$t < $m} {incr t} {
		append line [word] [pick {" " " " " " "(" ") " " = " ", " "."}]
	    }
	    append out [string trimright $line] "\n"
	}
	return "$out</pre>\n"
    } else {
	set col 0
	return "<div class=\"note\">\n<p><strong>Note:</strong>\
	    [Flow [expr {10 + int(rand() * 40)}] col]</p>\n</div>\n"
    }
}

# gen::document --
#
#	A synthetic HTML document of about size bytes (at least size, less than
#	one block more), made from seed.

proc gen::document {seed size} {
    vocabulary
    expr {srand($seed)}
    set col 0
    set head "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta\
	charset=\"utf-8\">\n<title>[Flow 5 col]</title>\n</head>\n<body>\n"
    set tail "</body>\n</html>\n"
    set parts [list $head]
    set len [expr {[string length $head] + [string length $tail]}]
    set id 0
    while {$len < $size} {
	set b [Block [incr id]]
	lappend parts $b
	incr len [string length $b]
    }
    lappend parts $tail
    return [join $parts ""]
}

# gen::realCorpus --
#
#	The main content of the HTML pages of a manual, page after page, as
#	one text of at least size bytes (or all there is). files is the list
#	of pages in reading order. Of each page only the part between the
#	opening of the main content and the navigation sidebar is kept, when
#	the page has those marks, so that the text is mostly prose, lists,
#	tables and examples rather than boilerplate.

proc gen::realCorpus {files size} {
    set parts {}
    set len 0
    foreach path $files {
	set f [open $path r]
	fconfigure $f -encoding utf-8 -translation lf
	set page [read $f]
	close $f
	set from [string first {<div class="body" role="main">} $page]
	if {$from < 0} {
	    set from [string first "<body" $page]
	}
	set to [string first {<div class="sphinxsidebar"} $page $from]
	if {$to < 0} {
	    set to [string first "</body>" $page $from]
	}
	if {$from < 0} {
	    set from 0
	}
	if {$to < 0} {
	    set to [string length $page]
	}
	set body [string range $page $from [expr {$to - 1}]]
	lappend parts $body
	incr len [string length $body]
	if {$len >= $size} {
	    break
	}
    }
    return [join $parts "\n"]
}

# gen::cut --
#
#	The first size characters of a text, extended to the end of the tag
#	or the word in which the cut falls, so that no tag is split.

proc gen::cut {text size} {
    if {[string length $text] <= $size} {
	return $text
    }
    set end [expr {$size - 1}]
    set lt [string last "<" $text $end]
    set gt [string last ">" $text $end]
    if {$lt > $gt} {
	# Inside a tag: keep the whole tag.
	set end [string first ">" $text $end]
    } else {
	# In text: stop at the next whitespace or tag.
	if {[regexp -indices -start $end {[\s<]} $text m]} {
	    set end [expr {[lindex $m 0] - 1}]
	}
    }
    if {$end < 0} {
	return $text
    }
    string range $text 0 $end
}

# gen::edit --
#
#	A copy of text in which pct percent of the words (at least one) are
#	edited, the words and the kind of each edit drawn from seed. A word is
#	a run of non-space characters outside tags. The edits, in these
#	shares: 35 % replaced by another word, 20 % followed by an inserted
#	word, 20 % deleted together with the whitespace after them, 15 %
#	wrapped in <b>, <em> or a link, 10 % with the whitespace after them
#	changed (one space to two, to a line feed, or a line feed to a space).
#	Tags and the rest of the text are kept byte for byte.

proc gen::edit {text pct seed} {
    vocabulary
    expr {srand($seed)}
    set units [regexp -all -inline {<[^>]*>?|[^<\s]+|\s+} $text]
    set words {}
    set k 0
    foreach u $units {
	set c [string index $u 0]
	if {$c ne "<" && ![string is space $c]} {
	    lappend words $k
	}
	incr k
    }
    set nw [llength $words]
    if {$nw == 0} {
	return $text
    }
    set want [expr {max(1, int(round($nw * $pct / 100.0)))}]
    set want [expr {min($want, $nw)}]
    set chosen [dict create]
    while {[dict size $chosen] < $want} {
	dict set chosen [lindex $words [expr {int(rand() * $nw)}]] 1
    }
    set nu [llength $units]
    foreach k [lsort -integer [dict keys $chosen]] {
	set w [lindex $units $k]
	set next [expr {$k + 1}]
	set spaceAfter [expr {$next < $nu
	    && [string is space [string index [lindex $units $next] 0]]}]
	set r [expr {rand()}]
	if {$r < 0.35} {
	    set v [word]
	    if {$v eq $w} {
		set v "$v[word]"
	    }
	    lset units $k $v
	} elseif {$r < 0.55} {
	    lset units $k "$w [word]"
	} elseif {$r < 0.75} {
	    lset units $k ""
	    if {$spaceAfter} {
		lset units $next ""
	    }
	} elseif {$r < 0.90} {
	    set t [pick {b em a}]
	    if {$t eq "a"} {
		lset units $k "<a href=\"#[word]\">$w</a>"
	    } else {
		lset units $k "<$t>$w</$t>"
	    }
	} else {
	    if {$spaceAfter} {
		set s [lindex $units $next]
		if {[string first "\n" $s] >= 0} {
		    lset units $next " "
		} else {
		    lset units $next [pick [list "$s " "\n"]]
		}
	    } else {
		lset units $k "$w "
	    }
	}
    }
    join $units ""
}

# gen::table --
#
#	A table of rows rows and four columns, one row per line, so that <tr>,
#	<td> and </td> are thousands of equal tokens.

proc gen::table {rows seed} {
    vocabulary
    expr {srand($seed)}
    set out "<table class=\"docutils\">\n<tr><th>Id</th><th>Name</th>"
    append out "<th>Value</th><th>Notes</th></tr>\n"
    for {set k 0} {$k < $rows} {incr k} {
	append out "<tr><td>r$k</td><td>[word]</td>"
	append out "<td>[expr {int(rand() * 1000)}]</td>"
	append out "<td>[word] [word] [word]</td></tr>\n"
    }
    append out "</table>\n"
}

# gen::interleaved --
#
#	"x0 L0 x1 L1 ... " for n pairs, L the given letter: with y and z the
#	two sides share every other element and nothing else.

proc gen::interleaved {n letter} {
    set parts {}
    for {set k 0} {$k < $n} {incr k} {
	lappend parts x$k $letter$k
    }
    join $parts " "
}

# gen::repetitive --
#
#	A pair of texts of n words a side, each word followed by a space,
#	where runs of the old text match at many offsets and no word is
#	popular; returns {old new}. kind:
#	  stair     period 120; the new text keeps its first half, then
#	            single-word edits whose gaps shrink from int(sqrt(n)) to 1
#	  neardup   paragraphs of 150 words; in the new text each copy has one
#	            word changed, at a place that moves by one from copy to copy
#	  periodic  period 130 on both sides, each with scattered edits (1 %)
#	  bursts    period 130; the new text with edits in bursts of 20 words
#	  shuffled  paragraphs of 150 words, each with one word of its own,
#	            in another order in the new text

proc gen::repetitive {kind n} {
    set old ""
    set new ""
    switch -- $kind {
	stair {
	    set L 120
	    set G [expr {int(sqrt($n))}]
	    set next [expr {$n / 2 + $G}]
	    set gap $G
	    for {set p 0} {$p < $n} {incr p} {
		set w "w[expr {$p % $L}] "
		append old $w
		if {$p == $next && $gap > 0} {
		    append new "Y$p "
		    incr gap -1
		    set next [expr {$p + 1 + $gap}]
		} else {
		    append new $w
		}
	    }
	}
	neardup {
	    set L 150
	    for {set k 0} {$k < $n / $L} {incr k} {
		set d [expr {$L - 1 - ($k % ($L - 1))}]
		for {set w 0} {$w < $L} {incr w} {
		    append old "w$w "
		    if {$w == $d} {
			append new "Y$k "
		    } else {
			append new "w$w "
		    }
		}
	    }
	}
	periodic - bursts {
	    expr {srand($n + [string length $kind])}
	    set burst 0
	    for {set p 0} {$p < $n} {incr p} {
		set w "w[expr {$p % 130}] "
		if {$kind eq "bursts"} {
		    append old $w
		    if {$burst == 0 && rand() < 0.0005} {
			set burst 20
		    }
		    if {$burst > 0} {
			incr burst -1
			append new "E$p "
		    } else {
			append new $w
		    }
		    continue
		}
		append old [expr {rand() < 0.01 ? "A$p " : $w}]
		set r [expr {rand()}]
		if {$r < 0.005} {
		    append new "E$p "
		} elseif {$r < 0.01} {
		    append new $w "I$p "
		} else {
		    append new $w
		}
	    }
	}
	shuffled {
	    expr {srand($n)}
	    set paras {}
	    for {set k 0} {$k < $n / 150} {incr k} {
		set para ""
		for {set w 0} {$w < 150} {incr w} {
		    append para [expr {$w == $k % 150 ? "P$k " : "w$w "}]
		}
		append old $para
		lappend paras [list [expr {rand()}] $para]
	    }
	    foreach item [lsort -real -index 0 $paras] {
		append new [lindex $item 1]
	    }
	}
	default {
	    error "unknown kind \"$kind\""
	}
    }
    list $old $new
}

# gen::tclHashWords --
#
#	count distinct words of twelve bytes with one value under Tcl 8.6's
#	string hash (h = 9h + c): each is six of the two-byte blocks below,
#	whose values 9 * c1 + c2 are all 691, so every word takes the hash
#	from any h to 81^6 h + the same constant. The word and its trailing
#	space then share the value as well.

proc gen::tclHashWords {count} {
    set blocks {Aj Ba CX DO EF F= G4 H+}
    set words {}
    for {set k 0} {$k < $count} {incr k} {
	set w ""
	set x $k
	for {set d 0} {$d < 6} {incr d} {
	    append w [lindex $blocks [expr {$x % 8}]]
	    set x [expr {$x / 8}]
	}
	lappend words $w
    }
    return $words
}

# gen::randomWords --
#
#	count distinct words of eight bytes drawn at random (seeded), from the
#	printable bytes that crafttokens.c draws from: the yardstick of the
#	crafted words, in texts of the same shape.

proc gen::randomWords {count} {
    expr {srand($count)}
    set chars {}
    for {set c 0x21} {$c < 0x7f} {incr c} {
	if {[string first [format %c $c] "<>&\"'"] < 0} {
	    lappend chars [format %c $c]
	}
    }
    set n [llength $chars]
    set seen [dict create]
    while {[dict size $seen] < $count} {
	set w ""
	for {set k 0} {$k < 8} {incr k} {
	    append w [lindex $chars [expr {int(rand() * $n)}]]
	}
	dict set seen $w 1
    }
    dict keys $seen
}

# gen::topBitWords --
#
#	count distinct words of 8(k + 1) bytes, 2^k >= count, that share one
#	value under the interner's quick hash whatever its key: a word of
#	eight bytes goes into that hash's state by h = (h ^ w) * M, then
#	h ^= h >> 29, so that a flip of the top bit of w (M odd) flips bits
#	63 and 34 of the state whatever h was, and the same two flips in the
#	next word cancel it. Word x flips the top bit of its eight-byte
#	piece j for every bit j of x and cancels each flip in piece j + 1.
#	The pieces are lowercase letters that stay letters when bit 34
#	(value 4 in the fifth byte) flips, with a capital as the eighth
#	byte, which the top bit makes a byte of 0xC1 to 0xDA: the words are
#	bytes (one character each, below 256) that are not valid UTF-8.

proc gen::topBitWords {count} {
    expr {srand(27)}
    set letters abcefghijklmnopqrstuvw
    set k 0
    while {(1 << $k) < $count} {
	incr k
    }
    for {set j 0} {$j <= $k} {incr j} {
	set piece {}
	for {set b 0} {$b < 7} {incr b} {
	    lappend piece [scan [string index $letters \
		[expr {int(rand() * 22)}]] %c]
	}
	lappend piece [expr {65 + int(rand() * 26)}]
	set base($j) $piece
    }
    set words {}
    for {set x 0} {$x < $count} {incr x} {
	set w ""
	for {set j 0} {$j <= $k} {incr j} {
	    set piece $base($j)
	    set flip [expr {$j < $k && (($x >> $j) & 1)}]
	    set cancel [expr {$j > 0 && (($x >> ($j - 1)) & 1)}]
	    lset piece 7 [expr {[lindex $piece 7] ^ (0x80 * ($flip ^ $cancel))}]
	    lset piece 4 [expr {[lindex $piece 4] ^ (4 * $cancel)}]
	    append w [binary format c* $piece]
	}
	lappend words $w
    }
    return $words
}

# gen::sameLengthWords --
#
#	The yardstick of gen::topBitWords: count distinct words of its
#	length made of the same kinds of bytes, drawn at random (seeded):
#	pieces of seven lowercase letters and a capital, whose top bit is
#	set in half of them.

proc gen::sameLengthWords {count} {
    set k 0
    while {(1 << $k) < $count} {
	incr k
    }
    set length [expr {8 * ($k + 1)}]
    expr {srand(28)}
    set letters abcefghijklmnopqrstuvw
    set seen [dict create]
    while {[dict size $seen] < $count} {
	set w {}
	for {set b 0} {$b < $length} {incr b} {
	    if {$b % 8 == 7} {
		lappend w [expr {(65 + int(rand() * 26)) | (rand() < 0.5 ? 0x80 : 0)}]
	    } else {
		lappend w [scan [string index $letters \
		    [expr {int(rand() * 22)}]] %c]
	    }
	}
	dict set seen [binary format c* $w] 1
    }
    dict keys $seen
}

# gen::flood --
#
#	A pair of texts of n distinct words a side, each word followed by
#	sep; in the new text every 100th word is replaced by a word of its
#	own. words holds at least n + n / 100 distinct words. Returns
#	{old new}.

proc gen::flood {words n sep} {
    set old ""
    set new ""
    set extra $n
    for {set k 0} {$k < $n} {incr k} {
	set w [lindex $words $k]
	append old $w $sep
	if {$k % 100 == 99} {
	    append new [lindex $words $extra] $sep
	    incr extra
	} else {
	    append new $w $sep
	}
    }
    list $old $new
}

# gen::region --
#
#	A pair of texts of n words a side where every tenth word of the old
#	text is removed inside one large region of the new text that holds
#	no marks: the new text opens a kind element (select, svg, template,
#	ins) near its top and never closes it, and a line break follows
#	every fourth word, so that the region is many pieces long. Returns
#	{old new}.

proc gen::region {kind n} {
    set old "<p>Before the list.</p>\n"
    set new "$old<$kind>\n"
    for {set i 0} {$i < $n} {incr i} {
	set w "w[expr {$i % 997}]x$i "
	append old $w
	if {$i % 10 != 7} {
	    append new $w
	}
	if {$i % 4 == 3} {
	    append old "<br>\n"
	    append new "<br>\n"
	}
    }
    append old "\n<p>After.</p>\n"
    append new "\n<p>After.</p>\n"
    return [list $old $new]
}

# gen::formChange --
#
#	Words whose form alone changes over n lines, each line its own piece
#	of text: with kind link the lines stand in one link whose long
#	target changes, with kind bold the new text makes them all bold.
#	Each piece gets a mark of form, so that the cost of writing their
#	titles shows. Returns {old new}.

proc gen::formChange {kind n} {
    set lines ""
    for {set i 0} {$i < $n} {incr i} {
	append lines "w$i x$i<br>\n"
    }
    set before "<p>Before.</p>\n"
    if {$kind eq "link"} {
	set old "$before<p><a href=\"[string repeat a 8000]\">$lines</a></p>\n"
	set new "$before<p><a href=\"[string repeat b 8000]\">$lines</a></p>\n"
    } else {
	set old "$before<p>$lines</p>\n"
	set new "$before<p><b>$lines</b></p>\n"
    }
    return [list $old $new]
}

# gen::writeFile, gen::readFile --
#
#	Texts are stored as UTF-8 with line feeds, whatever the locale.

# A file named *.bin (the words of gen::topBitWords) holds bytes that are
# not valid UTF-8: its text is written one byte a character and read back
# as a string of those very bytes, which only Tcl 8.6 can make from a
# script (encoding convertfrom identity).

proc gen::rawFile {path} {
    regexp {\.bin(\.tmp)?$} $path
}

proc gen::writeFile {path text} {
    set f [open $path w]
    if {[gen::rawFile $path]} {
	fconfigure $f -translation binary
    } else {
	fconfigure $f -encoding utf-8 -translation lf
    }
    puts -nonewline $f $text
    close $f
}

proc gen::readFile {path} {
    set f [open $path r]
    if {[gen::rawFile $path]} {
	fconfigure $f -translation binary
	set text [encoding convertfrom identity [read $f]]
    } else {
	fconfigure $f -encoding utf-8 -translation lf
	set text [read $f]
    }
    close $f
    return $text
}

if {[info exists ::argv0] && [file tail $::argv0] eq [file tail [info script]]} {
    set usage "usage: tclsh gen.tcl document SEED SIZE OUT | edit IN PCT SEED OUT\
	| table ROWS SEED OUT | interleaved PAIRS LETTER OUT\
	| repetitive KIND N old|new OUT"
    lassign $::argv what p1 p2 p3 p4
    switch -- $what {
	document {
	    gen::writeFile $p3 [gen::document $p1 $p2]
	}
	edit {
	    gen::writeFile $p4 [gen::edit [gen::readFile $p1] $p2 $p3]
	}
	table {
	    gen::writeFile $p3 [gen::table $p1 $p2]
	}
	interleaved {
	    gen::writeFile $p3 [gen::interleaved $p1 $p2]
	}
	repetitive {
	    set pair [gen::repetitive $p1 $p2]
	    gen::writeFile $p4 [lindex $pair [expr {$p3 eq "new"}]]
	}
	default {
	    puts stderr $usage
	    exit 2
	}
    }
}
