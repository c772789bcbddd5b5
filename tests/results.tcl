# results.tcl --
#
#	Writes what every subcommand of tagdelta gives on pairs of texts into
#	one file, so that the results of two builds (for Tcl 8.6 and for Tcl
#	9.0, say) can be compared byte for byte. For each pair: compare and
#	markup, in full and changes only; the text view of markup's result;
#	tolist of both texts; getmatchingblocks and getopcodes of the two
#	token lists. Each result
#	is written as a line "== NAME SUBCOMMAND" followed by its string form
#	in UTF-8. (Not its length: Tcl 8.6 counts a character beyond U+FFFF
#	as two, Tcl 9 as one.)
#
#	    tclsh results.tcl LIB OUT NAME OLD NEW ?NAME OLD NEW ...?
#
#	The texts are read as UTF-8, leniently in both versions of Tcl (Tcl
#	9 would refuse a malformed byte by default), and the results are
#	written as UTF-8 in the same way.

lassign $argv lib out
load $lib Tagdelta
set lenient [expr {[package vsatisfies [package provide Tcl] 9-]
    ? {-profile tcl8} : {}}]

proc readText {path} {
    set chan [open $path rb]
    fconfigure $chan -encoding utf-8 {*}$::lenient
    set text [read $chan]
    close $chan
    return $text
}

set chan [open $out wb]
fconfigure $chan -encoding utf-8 {*}$lenient
foreach {name old new} [lrange $argv 2 end] {
    set a [readText $old]
    set b [readText $new]
    set la [tagdelta tolist $a]
    set lb [tagdelta tolist $b]
    foreach {what script} {
	compare {tagdelta compare $a $b}
	compare-changesonly {tagdelta compare $a $b -changesonly}
	markup {tagdelta markup $a $b}
	markup-changesonly {tagdelta markup $a $b -changesonly}
	markup-old-side {tagdelta markup $a $b -side old -numberchanges}
	text {tagdelta text [tagdelta markup $a $b]}
	tolist-old {set la}
	tolist-new {set lb}
	getmatchingblocks {tagdelta getmatchingblocks $la $lb}
	getopcodes {tagdelta getopcodes $la $lb}
    } {
	set result [eval $script]
	puts $chan "== $name $what"
	puts $chan $result
    }
}
close $chan
