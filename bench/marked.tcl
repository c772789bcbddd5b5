# marked.tcl --
#
#	How many units markup marks on one pair, beside the fewest that any
#	alignment could mark (an optimal longest common subsequence of the
#	visible units; tests/readable.tcl). Prints "units N marked M fewest F".
#
#	    tclsh marked.tcl LIB FILE1 FILE2

lassign $argv lib file1 file2
set here [file dirname [file normalize [info script]]]
source -encoding utf-8 [file join $here gen.tcl]
source -encoding utf-8 [file join $here .. tests wellformed.tcl]
source [file join $here .. tests readable.tcl]
load $lib Tagdelta

set old [gen::readFile $file1]
set new [gen::readFile $file2]
set units [expr {[llength [::rd::visibleUnits $old]]
    + [llength [::rd::visibleUnits $new]]}]
puts "units $units marked [::rd::marked [tagdelta markup $old $new]]\
    fewest [::rd::fewest $old $new]"
