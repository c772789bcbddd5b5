# all.tcl --
#
#	Runs every .test file of this directory, each in its own process, and
#	exits non-zero when a test fails or a test file dies. The last line it
#	prints is "N passed, N failed".

package require tcltest 2.5
namespace import ::tcltest::*

configure {*}$argv -testdir [file dirname [file normalize [info script]]]

# runAllTests resets its counters when it prints its summary; keep them.
rename ::tcltest::cleanupTests ::tcltest::CleanupTestsOfAll
proc ::tcltest::cleanupTests {{calledFromAllFile 0}} {
    if {$calledFromAllFile} {
	array set ::totals [array get ::tcltest::numTests]
    }
    uplevel 1 [list ::tcltest::CleanupTestsOfAll $calledFromAllFile]
}

# A test file that crashes or exits early reports no counts; runAllTests
# prints "Test file error" for it. Count those through a channel that
# passes everything on to stdout.
namespace eval ::allTee {
    variable fileErrors 0
    proc handler {cmd chan args} {
	variable fileErrors
	switch -- $cmd {
	    initialize {return {initialize finalize watch write}}
	    write {
		set data [lindex $args 0]
		incr fileErrors [regexp -all -line {^Test file error} $data]
		puts -nonewline stdout $data
		flush stdout
		return [string length $data]
	    }
	    default {return}
	}
    }
}
set tee [chan create write ::allTee::handler]
fconfigure $tee -buffering line -translation lf
set ::tcltest::outputChannel $tee

set rc [runAllTests]
set passed [expr {[info exists ::totals(Passed)] ? $::totals(Passed) : 0}]
set failed [expr {([info exists ::totals(Failed)] ? $::totals(Failed) : 0) + $::allTee::fileErrors}]
if {$rc && $failed == 0} {set failed 1}
puts stdout "$passed passed, $failed failed"
exit [expr {$failed > 0}]
