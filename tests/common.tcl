# common.tcl --
#
#	Sourced by every test file: loads the library under test, imports
#	tcltest and defines the constraints and helpers the files share.

package require tcltest 2.5
namespace import -force ::tcltest::*
eval ::tcltest::configure $argv

# The library under test: TAGDELTA_LIB, or the default build tree.
if {[info exists ::env(TAGDELTA_LIB)]} {
    set ::tagdeltaLib [file normalize $::env(TAGDELTA_LIB)]
} else {
    set ::tagdeltaLib [file normalize \
	[file join [file dirname [info script]] .. build libtagdelta.so]]
}
if {[info commands tagdelta] eq ""} {
    load $::tagdeltaLib Tagdelta
}

# TAGDELTA_TOOL names the checker the suite runs under (asan, valgrind);
# resident-memory bounds mean nothing there, and huge inputs take too long
# under valgrind.
set ::tagdeltaTool [expr {[info exists ::env(TAGDELTA_TOOL)] ? $::env(TAGDELTA_TOOL) : ""}]
testConstraint plainRun [expr {$::tagdeltaTool eq ""}]
testConstraint notValgrind [expr {$::tagdeltaTool ne "valgrind"}]
testConstraint procStatus [file readable /proc/self/status]

# Resident set size of this process, in KB.
proc rssKB {} {
    set f [open /proc/self/status]
    set data [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $data -> kb
    return $kb
}

# Grows of resident memory in KB while running script count times, after
# running it warm times first so that pools and caches are filled.
proc rssGrowth {count script {warm 50}} {
    for {set i 0} {$i < $warm} {incr i} {uplevel 1 $script}
    set before [rssKB]
    for {set i 0} {$i < $count} {incr i} {uplevel 1 $script}
    return [expr {[rssKB] - $before}]
}

# A string with raw NUL bytes in its string form (Tcl itself writes U+0000
# as two bytes; identity decoding keeps the byte as it is).
proc rawNul {before after} {
    return [encoding convertfrom identity "$before\x00$after"]
}
