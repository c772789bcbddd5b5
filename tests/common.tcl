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

# rawString --
#	A string whose string form is exactly the bytes of the byte array
#	bytes (raw NUL bytes and invalid UTF-8 included): what C code can
#	hand an extension. Tcl 8.6 scripts make it with the identity
#	encoding; Tcl 9 has none, and its scripts cannot make such a string,
#	so there the test extension of rawbytes.cpp makes it. stringBytes is
#	the other way round: the bytes of a value's string form.
if {[package vsatisfies [package provide Tcl] 9-]} {
    if {[info exists ::env(TAGDELTA_RAWBYTES_LIB)]} {
	set ::rawbytesLib $::env(TAGDELTA_RAWBYTES_LIB)
    } else {
	set ::rawbytesLib [file join [file dirname $::tagdeltaLib] tests \
	    libtagdelta-rawbytes.so]
    }
    load $::rawbytesLib Rawbytes
    proc rawString {bytes} {
	return [rawstring $bytes]
    }
    proc stringBytes {s} {
	return [stringbytes $s]
    }
} else {
    proc rawString {bytes} {
	return [encoding convertfrom identity $bytes]
    }
    proc stringBytes {s} {
	return [encoding convertto identity $s]
    }
}

# A string with raw NUL bytes in its string form (Tcl itself writes U+0000
# as two bytes).
proc rawNul {before after} {
    return [rawString [binary format a*xa* [encoding convertto utf-8 $before] \
	[encoding convertto utf-8 $after]]]
}
