# readable.tcl --
#
#	How well markup reads, for readable.test and pages.test: the visible
#	units of a text (its words, cut as markup cuts them), the fewest
#	units that any alignment of two texts marks (from an optimal longest
#	common subsequence of the units), the units that a result marks, and
#	the del and ins marks that stand side by side with the same words.
#	Written from the manual's rule, sharing no code with the extension;
#	wellformed.tcl's lexer tells the words from the rest.

namespace eval ::rd {}

# ::rd::cutWord --
#
#	The units of one word (no whitespace in it): every bracket a
#	character, and the pieces between the brackets cut by cutPiece.

proc ::rd::cutWord {word} {
    set units {}
    foreach piece [regexp -all -inline {[][(){}]|[^][(){}]+} $word] {
	if {[regexp {^[][(){}]$} $piece]} {
	    lappend units $piece
	} else {
	    lappend units {*}[cutPiece $piece]
	}
    }
    return $units
}

# ::rd::cutPiece --
#
#	The units of a piece of a word (no whitespace and no bracket in it):
#	opening punctuation and closing punctuation a character each (a ";"
#	stays on a piece with a "&"), and every character of a script
#	written without spaces on its own, a Thai character with its marks.

proc ::rd::cutPiece {word} {
    set openers "\"'"
    set closers ".,;:!?\"'"
    if {[string first & $word] >= 0} {
	set closers [string map {; ""} $closers]
    }
    set units {}
    while {$word ne "" && [string first [string index $word 0] $openers] >= 0} {
	lappend units [string index $word 0]
	set word [string range $word 1 end]
    }
    set closing {}
    while {$word ne "" && [string first [string index $word end] $closers] >= 0} {
	set closing [linsert $closing 0 [string index $word end]]
	set word [string range $word 0 end-1]
    }
    set alone {[\u0e00-\u0e7f\u2e80-\u312f\u31f0-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]}
    set mark {[\u0e31\u0e34-\u0e3a\u0e47-\u0e4e]}
    set run ""
    set chars [split $word ""]
    for {set k 0} {$k < [llength $chars]} {incr k} {
	set c [lindex $chars $k]
	if {![regexp $alone $c]} {
	    append run $c
	    continue
	}
	if {$run ne ""} {
	    lappend units $run
	    set run ""
	}
	while {$k + 1 < [llength $chars] && [regexp $mark [lindex $chars $k+1]]} {
	    append c [lindex $chars [incr k]]
	}
	lappend units $c
    }
    if {$run ne ""} {
	lappend units $run
    }
    concat $units $closing
}

# ::rd::unitsOfRuns --
#
#	The units of the word runs ({from to} each) of a text.

proc ::rd::unitsOfRuns {text runs} {
    set units {}
    foreach run $runs {
	lassign $run from to
	lappend units {*}[cutWord [string range $text $from $to-1]]
    }
    return $units
}

# ::rd::visibleUnits --
#
#	The units of the words a reader sees in a text.

proc ::rd::visibleUnits {text} {
    unitsOfRuns $text [::wf::wordRuns $text [::wf::lex $text]]
}

# ::rd::markedUnits --
#
#	The units inside the ins and the del marks of a result: {ins del},
#	each a list.

proc ::rd::markedUnits {result} {
    set runs [dict create ins {} del {}]
    set mark ""
    set items [::wf::lex $result]
    foreach item $items {
	lassign $item kind from to name
	if {$mark eq "" && [::wf::markOf $result $item] ne ""} {
	    set mark $name
	} elseif {$kind eq "end" && $name eq $mark} {
	    set mark ""
	} elseif {$kind eq "text" && $mark in {ins del}} {
	    dict lappend runs $mark {*}[::wf::wordRuns $result [list $item]]
	}
    }
    list [unitsOfRuns $result [dict get $runs ins]] \
	[unitsOfRuns $result [dict get $runs del]]
}

# ::rd::lcsTable --
#
#	The length of a longest common subsequence of the lists a and b, by
#	the table of all prefixes: for small lists, and to hold lcs to.

proc ::rd::lcsTable {a b} {
    set row [lrepeat [expr {[llength $b] + 1}] 0]
    foreach x $a {
	set next [list 0]
	set j 0
	foreach y $b {
	    if {$x eq $y} {
		lappend next [expr {[lindex $row $j] + 1}]
	    } else {
		lappend next [expr {max([lindex $row $j+1], [lindex $next $j])}]
	    }
	    incr j
	}
	set row $next
    }
    lindex $row end
}

# ::rd::lcs --
#
#	The length of a longest common subsequence of the lists a and b, by
#	the greedy search for the shortest edit script over the diagonals
#	of the edit graph (time about (n + m) + d * d for d edits).

proc ::rd::lcs {a b} {
    set n [llength $a]
    set m [llength $b]
    set max [expr {$n + $m}]
    # v(k): the furthest x reached on diagonal k = x - y.
    array set v {1 0}
    for {set d 0} {$d <= $max} {incr d} {
	for {set k [expr {-$d}]} {$k <= $d} {incr k 2} {
	    if {$k == -$d || ($k != $d && $v([expr {$k - 1}]) < $v([expr {$k + 1}]))} {
		set x $v([expr {$k + 1}])
	    } else {
		set x [expr {$v([expr {$k - 1}]) + 1}]
	    }
	    set y [expr {$x - $k}]
	    while {$x < $n && $y < $m && [lindex $a $x] eq [lindex $b $y]} {
		incr x
		incr y
	    }
	    set v($k) $x
	    if {$x >= $n && $y >= $m} {
		# d edits, each a unit removed or added.
		return [expr {($n + $m - $d) / 2}]
	    }
	}
    }
    return 0
}

# ::rd::fewest --
#
#	The fewest units that any alignment of the old and the new text
#	marks: those of either text outside an optimal common subsequence.

proc ::rd::fewest {old new} {
    set a [visibleUnits $old]
    set b [visibleUnits $new]
    expr {[llength $a] + [llength $b] - 2 * [lcs $a $b]}
}

# ::rd::marked --
#
#	The units that a result of markup marks, removed and added.

proc ::rd::marked {result} {
    lassign [markedUnits $result] ins del
    expr {[llength $ins] + [llength $del]}
}

# ::rd::sameWordGroups --
#
#	The del and ins marks that stand side by side (whitespace between
#	them at most), in either order, and hold the same words: a list of
#	their visible words.

proc ::rd::sameWordGroups {result} {
    set found {}
    set del {<del class="tagdelta-del">([^<]*)</del>}
    set ins {<ins class="tagdelta-ins">((?:[^<]|<br\s*/?>|<wbr\s*/?>)*)</ins>}
    foreach re [list $del\\s*$ins $ins\\s*$del] {
	foreach {- one two} [regexp -all -inline $re $result] {
	    regsub -all {<[^>]*>} $two " " two
	    set x [join [regexp -all -inline {\S+} $one] " "]
	    set y [join [regexp -all -inline {\S+} $two] " "]
	    if {$x eq $y} {
		lappend found $x
	    }
	}
    }
    return $found
}
