# identity.tcl --
#
#	The identity check of a restructure: the outputs of compare and
#	markup (both modes), tolist, getmatchingblocks and getopcodes on the
#	fuzz corpora, the page pairs and the bench pairs, recorded once as
#	SHA-256 digests and compared with those of a build.
#
#	    tclsh tests/identity.tcl record|check LIB ?-digests FILE?
#		?-pages DIR? ?-bench DIR? ?-docs DIR? ?-only SOURCES?
#
#	record writes the digests of LIB's outputs to FILE (by default
#	tests/identity.digests); check compares LIB's outputs with them and
#	lists every output that differs (exit 1) or that it could not make
#	again. SOURCES is a list of corpus, pages and bench (by default all
#	three). The page pairs are read from DIR (by default build/pages,
#	made there by tests/pagepairs.tcl when missing); the bench pairs are
#	made into DIR (by default build-release/bench-data) by bench.tcl
#	--files, the real ones from the manual under the -docs DIR (by
#	default /usr/share/doc/python3.11/html).
#
#	The digests are of each output's UTF-8 bytes, so a change of one
#	byte anywhere shows. An output that is an error is recorded as its
#	message.

set here [file dirname [file normalize [info script]]]
set root [file dirname $here]

array set opt [list digests [file join $here identity.digests] \
    pages [file join $root build pages] \
    bench [file join $root build-release bench-data] \
    docs /usr/share/doc/python3.11/html only {corpus pages bench}]
set usage "usage: identity.tcl record|check LIB ?-digests FILE? ?-pages DIR?\
    ?-bench DIR? ?-docs DIR? ?-only SOURCES?"
if {[llength $argv] < 2 || [lindex $argv 0] ni {record check}
	|| [llength $argv] % 2} {
    puts stderr $usage
    exit 2
}
lassign $argv mode lib
foreach {option value} [lrange $argv 2 end] {
    set name [string range $option 1 end]
    if {![info exists opt($name)] || [string index $option 0] ne "-"} {
	puts stderr "unknown option \"$option\"\n$usage"
	exit 2
    }
    set opt($name) $value
}
load [file normalize $lib] Tagdelta

# readText --
#
#	The text of a file as the page tests and the bench read it (UTF-8),
#	or, for a fuzz input, its bytes one character each.

proc readText {path encoding} {
    set f [open $path r]
    fconfigure $f -encoding $encoding -translation lf
    set text [read $f]
    close $f
    return $text
}

# digest --
#
#	The SHA-256 digest of the UTF-8 bytes of a value, and their number.

proc digest {value} {
    set path [file join $::scratch output]
    set f [open $path w]
    fconfigure $f -encoding utf-8 -translation lf
    puts -nonewline $f $value
    close $f
    set sum [lindex [exec sha256sum $path] 0]
    return "$sum [file size $path]"
}

# outputs --
#
#	The digest of every output for one pair, as a list of
#	{name output digest} lines.

proc outputs {name old new} {
    set runs {
	compare {tagdelta compare $old $new}
	compare-changesonly {tagdelta compare $old $new -changesonly}
	markup {tagdelta markup $old $new}
	markup-changesonly {tagdelta markup $old $new -changesonly}
	tolist-old {tagdelta tolist $old}
	tolist-new {tagdelta tolist $new}
	getmatchingblocks {tagdelta getmatchingblocks $a $b}
	getopcodes {tagdelta getopcodes $a $b}
    }
    set lines {}
    set a [set b {}]
    catch {set a [tagdelta tolist $old]}
    catch {set b [tagdelta tolist $new]}
    foreach {output script} $runs {
	if {[catch $script result]} {
	    set result "error: $result"
	}
	lappend lines [list $name $output [digest $result]]
    }
    return $lines
}

# pairs --
#
#	The pairs of the sources asked for: {name oldText newText} each.

proc corpusPairs {} {
    global root
    set pairs {}
    foreach path [lsort [glob -directory [file join $root fuzz corpus] \
	    -types f */*]] {
	set bytes [readText $path iso8859-1]
	set cut [string first \xFF $bytes]
	if {$cut < 0} {
	    set old [set new $bytes]
	} else {
	    set old [string range $bytes 0 [expr {$cut - 1}]]
	    set new [string range $bytes [expr {$cut + 1}] end]
	}
	set name corpus/[file tail [file dirname $path]]/[file tail $path]
	lappend pairs [list $name $old $new]
    }
    return $pairs
}

proc pagePairs {} {
    global opt here
    source [file join $here pagepairs.tcl]
    lassign [::pagepairs::make $opt(pages)] pairs missing
    foreach m $missing {
	puts stderr "page source missing: $m"
    }
    set out {}
    foreach p $pairs {
	lassign $p name oldFile newFile
	lappend out [list pages/$name [readText $oldFile utf-8] \
	    [readText $newFile utf-8]]
    }
    return $out
}

proc benchPairs {} {
    global opt root
    set lines [exec [info nameofexecutable] \
	[file join $root bench bench.tcl] --files --data $opt(bench) \
	--docs $opt(docs) --docs-pkg python3.11-doc 2>@stderr]
    set out {}
    foreach line [split $lines \n] {
	lassign $line name oldFile newFile
	lappend out [list bench/$name $oldFile $newFile]
    }
    return $out
}

set scratch [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR)
    : "/tmp"}] identity-[pid]]
file mkdir $scratch

set got {}
foreach source $opt(only) {
    switch -- $source {
	corpus {
	    foreach p [corpusPairs] {
		lappend got {*}[outputs {*}$p]
	    }
	}
	pages {
	    foreach p [pagePairs] {
		lappend got {*}[outputs {*}$p]
	    }
	}
	bench {
	    # Read one pair at a time: the largest are 5 MB a side.
	    # A pair of *.bin files holds bytes that are not valid UTF-8,
	    # read as the bench reads them (gen::readFile).
	    foreach p [benchPairs] {
		lassign $p name oldFile newFile
		set encoding [expr {[file extension $oldFile] eq ".bin"
		    ? "identity" : "utf-8"}]
		lappend got {*}[outputs $name [readText $oldFile $encoding] \
		    [readText $newFile $encoding]]
	    }
	}
	default {
	    puts stderr "unknown source \"$source\"\n$usage"
	    exit 2
	}
    }
}
file delete -force $scratch

if {$mode eq "record"} {
    set f [open $opt(digests) w]
    foreach line $got {
	puts $f $line
    }
    close $f
    puts "recorded [llength $got] outputs in $opt(digests)"
    exit 0
}

set want [dict create]
foreach line [split [string trimright [readText $opt(digests) utf-8] \n] \n] {
    lassign $line name output value
    dict set want "$name $output" $value
}
set failed 0
foreach line $got {
    lassign $line name output value
    if {![dict exists $want "$name $output"]} {
	puts "not recorded: $name $output"
	incr failed
    } elseif {[dict get $want "$name $output"] ne $value} {
	puts "differs: $name $output"
	incr failed
    }
}
puts "checked [llength $got] outputs:\
    [expr {$failed ? "$failed FAILED" : "identical"}]"
exit [expr {$failed > 0}]
