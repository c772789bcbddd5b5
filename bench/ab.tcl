# ab.tcl --
#
#	Two builds of the library timed against each other on the bench
#	pairs, in one process: each is loaded into an interpreter of its
#	own, and every round runs compare and markup once with each build,
#	in turn and in alternating order, so that the machine's drift falls
#	on both alike. Prints, a case a line, the median time of each build
#	and the median of the per-round ratios B/A.
#
#	    tclsh bench/ab.tcl LIB_A LIB_B ?-data DIR? ?-docs DIR?
#		?-case PATTERN? ?-rounds N?
#
#	The pairs are those of bench.tcl --files (made into DIR, by default
#	build-release/bench-data, when missing).

set here [file dirname [file normalize [info script]]]
array set opt [list data [file join [file dirname $here] build-release \
    bench-data] docs /usr/share/doc/python3.11/html case * rounds 21]
if {[llength $argv] < 2 || [llength $argv] % 2} {
    puts stderr "usage: ab.tcl LIB_A LIB_B ?-data DIR? ?-docs DIR?\
	?-case PATTERN? ?-rounds N?"
    exit 2
}
lassign $argv libA libB
foreach {option value} [lrange $argv 2 end] {
    set opt([string range $option 1 end]) $value
}
source -encoding utf-8 [file join $here gen.tcl]

foreach side {A B} lib [list $libA $libB] {
    interp create $side
    $side eval [list load [file normalize $lib] Tagdelta]
}

# fresh --
#
#	A new string object with the bytes of s and no internal
#	representation, as a script passes a text it has just read.

proc fresh {s} {
    set x ""
    append x $s
    return $x
}

proc median {values} {
    set v [lsort -real $values]
    return [lindex $v [expr {[llength $v] / 2}]]
}

# timeOne --
#
#	Microseconds of one run of "tagdelta cmd" in the interpreter side.

proc timeOne {side cmd s1 s2} {
    set a [fresh $s1]
    set b [fresh $s2]
    # A first comparison of the new text, as in bench.tcl: the index of
    # the last one is replaced first.
    $side eval {tagdelta getmatchingblocks x y}
    set t0 [clock microseconds]
    $side eval [list tagdelta $cmd $a $b]
    expr {[clock microseconds] - $t0}
}

set lines [exec [info nameofexecutable] [file join $here bench.tcl] \
    --files --data $opt(data) --docs $opt(docs) --docs-pkg python3.11-doc \
    --case $opt(case) 2>@stderr]
puts [format "%-18s %-8s %10s %10s %8s" case cmd "A ms" "B ms" "B/A"]
foreach line [split $lines \n] {
    lassign $line name file1 file2
    set s1 [gen::readFile $file1]
    set s2 [gen::readFile $file2]
    foreach cmd {compare markup} {
	set times(A) {}
	set times(B) {}
	set ratios {}
	# A first run of each, untimed, pages in the code and the index.
	timeOne A $cmd $s1 $s2
	timeOne B $cmd $s1 $s2
	# At least the rounds asked for, and on until each build has run
	# for a second.
	set spent 0
	for {set r 0} {$r < $opt(rounds) || $spent < 1000000} {incr r} {
	    set order [expr {$r % 2 ? {B A} : {A B}}]
	    foreach side $order {
		set t($side) [timeOne $side $cmd $s1 $s2]
		lappend times($side) $t($side)
	    }
	    incr spent $t(A)
	    lappend ratios [expr {double($t(B)) / $t(A)}]
	}
	puts [format "%-18s %-8s %10.3f %10.3f %8.3f" $name $cmd \
	    [expr {[median $times(A)] / 1000.0}] \
	    [expr {[median $times(B)] / 1000.0}] [median $ratios]]
	flush stdout
    }
}
