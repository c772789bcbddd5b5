# unchanged.tcl --
#
#	The results of compare, compare -changesonly, getmatchingblocks and
#	getopcodes on the page pairs and on pairs made by the benchmark's
#	generators, each as the CRC-32 of its UTF-8 bytes: unchanged.test
#	holds the library to the digests in unchanged.digests. Run alone, it
#	writes the digests of a given library:
#
#	    tclsh unchanged.tcl LIBRARY PAGEDIR OUTFILE

namespace eval ::unchanged {
    variable here [file dirname [file normalize [info script]]]
}
source -encoding utf-8 [file join $::unchanged::here .. bench gen.tcl]

# ::unchanged::generated --
#
#	Pairs of the benchmark's kinds at sizes a test can afford: {name old
#	new} each.

proc ::unchanged::generated {} {
    set pairs {}
    foreach {label size seed} {10k 10000 1 100k 100000 2} {
	set old [gen::document [expr {100 + $seed}] $size]
	foreach e {0.1 1 10} k {0 1 2} {
	    lappend pairs [list synth-$label-$e $old \
		[gen::edit $old $e [expr {1000 + 10 * $seed + $k}]]]
	}
    }
    set table [gen::table 300 301]
    lappend pairs [list table-300 $table [gen::edit $table 1 302]]
    lappend pairs [list unrelated-20k [gen::document 105 20000] \
	[gen::document 205 20000]]
    lappend pairs [list interleaved-2000 [gen::interleaved 2000 y] \
	[gen::interleaved 2000 z]]
    foreach kind {stair neardup periodic bursts shuffled} {
	lappend pairs [list $kind-6000 {*}[gen::repetitive $kind 6000]]
    }
    return $pairs
}

# ::unchanged::pagePairs --
#
#	The page pairs found in dir: {name old new} each.

proc ::unchanged::pagePairs {dir} {
    set pairs {}
    foreach oldFile [lsort [glob -nocomplain -directory $dir *.old.html]] {
	set name [string range [file tail $oldFile] 0 end-9]
	set newFile [file join $dir $name.new.html]
	lappend pairs [list $name [gen::readFile $oldFile] \
	    [gen::readFile $newFile]]
    }
    return $pairs
}

proc ::unchanged::crc {value} {
    format %08x [zlib crc32 [encoding convertto utf-8 $value]]
}

# ::unchanged::digests --
#
#	The digests of one pair: compare, compare -changesonly, and
#	getmatchingblocks and getopcodes of the two token lists.

proc ::unchanged::digests {old new} {
    set a [tagdelta tolist $old]
    set b [tagdelta tolist $new]
    list [crc [tagdelta compare $old $new]] \
	[crc [tagdelta compare $old $new -changesonly]] \
	[crc [tagdelta getmatchingblocks $a $b]] \
	[crc [tagdelta getopcodes $a $b]]
}

if {[info exists argv0] && [file normalize $argv0] eq [file normalize [info script]]} {
    if {[llength $argv] != 3} {
	puts stderr "usage: tclsh unchanged.tcl LIBRARY PAGEDIR OUTFILE"
	exit 2
    }
    lassign $argv library pageDir outFile
    load $library Tagdelta
    set out [open $outFile w]
    foreach pair [concat [::unchanged::generated] \
	    [::unchanged::pagePairs $pageDir]] {
	lassign $pair name old new
	puts $out [list $name {*}[::unchanged::digests $old $new]]
    }
    close $out
}
