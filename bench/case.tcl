# case.tcl --
#
#	Times one benchmark case in a process of its own, so that the peak
#	memory read at the end belongs to that case alone.
#
#	    tclsh case.tcl LIB MODE FILE1 FILE2 OUT MINRUNS MINMS MAXRUNS TIMEOUTMS
#	    tclsh case.tcl LIB MODE FILE1 FILE2 OUT memory compare|markup
#
#	MODE is "text" (getopcodes runs on the token lists of the two texts)
#	or "words" (getopcodes runs on the texts split at spaces, for the
#	interleaved lists). The floor, compare and markup run in turn (one
#	run of each a round, so that their ratios hold on a machine whose
#	speed drifts), then getopcodes. Each
#	runs at least MINRUNS times and goes on until MINMS milliseconds have
#	passed for each phase of its round or MAXRUNS runs are done; once a
#	phase has taken more than TIMEOUTMS its remaining runs are skipped.
#
#	OUT receives first "bytes1 N" and "bytes2 N" (the UTF-8 bytes of each
#	text), then one line per finished run, "time PHASE MICROSECONDS",
#	written as it finishes so that a run killed from outside still leaves
#	what it had done, "cut PHASE" for a phase cut by the timeout and, last,
#	"peak KB" (VmHWM of the process).
#
#	The second form runs the one command once on the texts, in a process
#	that has run it only on two tiny texts before (which pages in its
#	code), and writes "grow KB": how far resident memory rose above what
#	it was just before the command (the peak is reset first), that is the
#	memory of one run.

lassign $argv lib mode file1 file2 outFile minRuns minMs maxRuns timeoutMs
source -encoding utf-8 [file join [file dirname [info script]] gen.tcl]

load $lib Tagdelta

set s1 [gen::readFile $file1]
set s2 [gen::readFile $file2]
set out [open $outFile w]
puts $out "bytes1 [string length [encoding convertto utf-8 $s1]]"
puts $out "bytes2 [string length [encoding convertto utf-8 $s2]]"
flush $out

# The resident and the peak memory of this process, in KB.
proc memoryKB {} {
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $status -> rss
    regexp {VmHWM:\s+(\d+)} $status -> peak
    list $rss $peak
}

# fresh --
#
#	A new string object with its own copy of the bytes of s and no
#	internal representation that another run has built (string cat or
#	string range may hand back an object that shares one).

proc fresh {s} {
    set x ""
    append x $s
    return $x
}

# forget --
#
#	Makes the extension index a tiny unrelated list, so that the next
#	run builds the index of its second list from scratch, as a first
#	comparison of two new texts does.

proc forget {} {
    tagdelta getmatchingblocks {bench-reset} {bench-reset}
}

if {$minRuns eq "memory"} {
    set cmd $minMs
    # A first command on two tiny texts pages in the code of the command
    # and sets up what lives as long as the process, which no later run
    # costs again; then the index goes back to a tiny list.
    tagdelta $cmd {<p>a b</p>} {<p>a c</p>}
    forget
    set x ""
    append x $s1
    set y ""
    append y $s2
    # Writing 5 to clear_refs sets the peak back to what is resident.
    set f [open /proc/self/clear_refs w]
    puts -nonewline $f 5
    close $f
    set before [lindex [memoryKB] 0]
    set res [tagdelta $cmd $x $y]
    puts $out "grow [expr {[lindex [memoryKB] 1] - $before}]"
    close $out
    exit 0
}

# measure --
#
#	Runs phases, a list of {phase prep body}, in turn: each round runs
#	prep (untimed) and body (timed) of every phase in the global scope
#	and logs each time, until the rules in the header say stop. Phases
#	that are compared with one another run in the same rounds, so that a
#	stretch in which the machine runs slower falls on all of them alike.
#	A phase that has taken more than TIMEOUTMS in all is cut: its
#	remaining runs are skipped.

proc measure {phases} {
    global out minRuns minMs maxRuns timeoutMs
    set started [clock milliseconds]
    set spent [dict create]
    set live [llength $phases]
    for {set run 1} {$live > 0} {incr run} {
	foreach {phase prep body} [concat {*}$phases] {
	    if {[dict exists $spent $phase] && [dict get $spent $phase] < 0} {
		continue
	    }
	    uplevel #0 $prep
	    set t0 [clock microseconds]
	    uplevel #0 $body
	    set t1 [clock microseconds]
	    puts $out "time $phase [expr {$t1 - $t0}]"
	    flush $out
	    dict incr spent $phase [expr {$t1 - $t0}]
	    if {[dict get $spent $phase] > 1000 * $timeoutMs} {
		puts $out "cut $phase"
		flush $out
		dict set spent $phase -1
		incr live -1
	    }
	}
	set elapsed [expr {[clock milliseconds] - $started}]
	if {$run >= $maxRuns
		|| ($run >= $minRuns && $elapsed >= $minMs * [llength $phases])} {
	    break
	}
    }
    uplevel #0 {unset -nocomplain r1 r2 x y a b res}
}

# The floor: Tcl's own split of both texts at spaces, one object per piece.
# The pieces stay alive until the next run so that their release is not
# timed. The floor, compare and markup run in the same rounds: the ratios
# of the table are between them.
measure {{floor {
    unset -nocomplain r1 r2
    set x [fresh $s1]
    set y [fresh $s2]
} {
    set r1 [split $x " "]
    set r2 [split $y " "]
}} {compare {
    unset -nocomplain res r1 r2
    forget
    set x [fresh $s1]
    set y [fresh $s2]
} {
    set res [tagdelta compare $x $y]
}} {markup {
    unset -nocomplain res
    forget
    set x [fresh $s1]
    set y [fresh $s2]
} {
    set res [tagdelta markup $x $y]
}}}

if {$mode eq "words"} {
    measure {{getopcodes {
	unset -nocomplain res a b
	forget
	set a [split [fresh $s1] " "]
	set b [split [fresh $s2] " "]
    } {
	set res [tagdelta getopcodes $a $b]
    }}}
} else {
    measure {{getopcodes {
	unset -nocomplain res a b
	forget
	set a [tagdelta tolist [fresh $s1]]
	set b [tagdelta tolist [fresh $s2]]
    } {
	set res [tagdelta getopcodes $a $b]
    }}}
}

set peak 0
if {![catch {open /proc/self/status} f]} {
    regexp {VmHWM:\s+(\d+)} [read $f] -> peak
    close $f
}
puts $out "peak $peak"
close $out
