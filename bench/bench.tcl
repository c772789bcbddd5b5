# bench.tcl --
#
#	The benchmark driver: makes the input texts (once, into a data
#	folder), runs every case in a tclsh process of its own (case.tcl),
#	prints one table and writes it, with the machine it ran on, to a
#	markdown file. bench/run.sh builds the library and calls this; see
#	bench/README.md.
#
#	    tclsh bench.tcl --lib LIB --data DIR ?--docs DIR? ?--docs-pkg NAME?
#		?--quick? ?--case PATTERN? ?--timeout SECONDS?
#		?--kill-after SECONDS? ?--out FILE? ?--list? ?--files?
#
#	--files makes the input texts of the selected cases and prints one
#	line a case, {name file1 file2}, without running them (the identity
#	check of tests/identity.tcl reads the pairs so).

set benchDir [file dirname [file normalize [info script]]]
source -encoding utf-8 [file join $benchDir gen.tcl]

# ---------------------------------------------------------------------------
# Options.

array set opt {
    lib "" data "" docs "" docs-pkg "" quick 0 case * timeout 60 out ""
    list 0 kill-after "" files 0
}
set usage "usage: bench.tcl --lib LIB --data DIR ?--docs DIR? ?--docs-pkg\
    NAME? ?--quick? ?--case PATTERN? ?--timeout SECONDS? ?--kill-after\
    SECONDS? ?--out FILE? ?--list? ?--files?"
for {set k 0} {$k < [llength $argv]} {incr k} {
    set w [lindex $argv $k]
    switch -- $w {
	--quick - --list - --files {
	    set opt([string range $w 2 end]) 1
	}
	--lib - --data - --docs - --docs-pkg - --case - --timeout -
	--kill-after - --out {
	    if {$k + 1 >= [llength $argv]} {
		puts stderr "$w needs a value\n$usage"
		exit 2
	    }
	    set opt([string range $w 2 end]) [lindex $argv [incr k]]
	}
	default {
	    puts stderr "unknown option \"$w\"\n$usage"
	    exit 2
	}
    }
}
foreach o {timeout kill-after} {
    if {$opt($o) ne "" && (![string is double -strict $opt($o)]
	    || $opt($o) <= 0)} {
	puts stderr "--$o wants a positive number of seconds"
	exit 2
    }
}

# Repetitions: each phase of a case runs at least minRuns times and goes on
# until minMs have passed (at most maxRuns runs); the median is kept.
if {$opt(quick)} {
    set minRuns 3
    set minMs 300
    set maxRuns 15
} else {
    set minRuns 5
    set minMs 1000
    set maxRuns 51
}
set timeoutMs [expr {int($opt(timeout) * 1000)}]
# A case whose single runs are very slow is killed after this long, so
# that the whole benchmark always ends; its finished runs still count.
set hardSeconds [expr {$opt(kill-after) ne "" ? $opt(kill-after)
    : int(4 * $opt(timeout) + 60)}]

# ---------------------------------------------------------------------------
# The cases. Each is a dict: name, size (nominal bytes per side, for
# --quick), edit (label), mode (text or words), files (the two inputs, made
# by the procs named in make).

set sizes {10k 10000 100k 100000 1m 1000000 5m 5000000}
set edits {0.1 1 10}
set cases {}

proc addCase {name size edit mode file1 file2} {
    global cases
    lappend cases [dict create name $name size $size edit $edit mode $mode \
	files [list $file1 $file2]]
}

foreach source {synth real} {
    set si 0
    foreach {label size} $sizes {
	set ei 0
	foreach e $edits {
	    addCase $source-$label-$e $size $e text \
		$source-$label.html $source-$label-$e.html
	    incr ei
	}
	incr si
    }
}
addCase identical-1m 1000000 0 text synth-1m.html synth-1m.html
addCase unrelated-200k 200000 - text synth-200k.html other-200k.html
addCase table-3000 240000 1 text table-3000.html table-3000-1.html
foreach n {5000 10000 15000 25000} {
    addCase interleaved-$n [expr {$n * 14}] - words \
	interleaved-$n-y.txt interleaved-$n-z.txt
}
# Repetitive texts of 40,000 and 160,000 words a side (gen::repetitive).
foreach kind {stair neardup periodic bursts shuffled} {
    foreach {label n} {40k 40000 160k 160000} {
	addCase $kind-$label [expr {$n * 7}] - text \
	    $kind-$label-old.txt $kind-$label-new.txt
    }
}

# Words crafted against a hash, 40,000 and 160,000 a side (gen::flood):
# tclhash against Tcl's string hash, interned against the interner's
# former hash (crafttokens.c); random, words drawn at random in texts of
# the shape of interned, the yardstick.
foreach kind {tclhash interned random} {
    foreach {label n} {40k 40000 160k 160000} {
	addCase $kind-$label [expr {$n * 13}] - text \
	    $kind-$label-old.txt $kind-$label-new.txt
    }
}

# Words of 136 bytes that share one quick hash of the interner under
# every key, 40,000 a side (gen::topBitWords), and the yardstick, words of
# that length and the same kinds of bytes drawn at random: only where a
# script can make strings of bytes that are not valid UTF-8 (Tcl 8.6).
if {"identity" in [encoding names]} {
    foreach kind {topbit samelength} {
	addCase $kind-40k [expr {40000 * 141}] - text \
	    $kind-40k-old.bin $kind-40k-new.bin
    }
}

# craftedTokens --
#
#	count tokens from crafttokens.c, built into the data directory when
#	missing, each once.

proc craftedTokens {count} {
    global opt
    set exe [file join $opt(data) crafttokens]
    set src [file join [file dirname [info script]] crafttokens.c]
    if {![file exists $exe] || [file mtime $exe] < [file mtime $src]} {
	exec cc -O2 -o $exe $src
    }
    set seen [dict create]
    foreach t [split [exec $exe [expr {$count + $count / 50}] 20] \n] {
	dict set seen $t 1
    }
    lrange [dict keys $seen] 0 [expr {$count - 1}]
}

# Removed words inside one large region without marks (gen::region).
foreach kind {select svg template ins} {
    foreach {label n} {40k 40000 160k 160000} {
	addCase region-$kind-$label [expr {$n * 12}] - text \
	    region-$kind-$label-old.txt region-$kind-$label-new.txt
    }
}

# Words changed in form alone, line by line (gen::formChange).
foreach kind {link bold} {
    foreach {label n} {5k 5000 20k 20000} {
	addCase formchange-$kind-$label [expr {$n * 12}] - text \
	    formchange-$kind-$label-old.txt formchange-$kind-$label-new.txt
    }
}

# How each data file is made, by its name.
proc makeText {name} {
    global sizes edits opt
    set seedOf {10k 1 100k 2 1m 3 5m 4 200k 5}
    if {[regexp {^synth-(\w+)\.html$} $name -> label]} {
	if {$label eq "200k"} {
	    return [gen::document 105 200000]
	}
	return [gen::document [expr {100 + [dict get $seedOf $label]}] \
	    [dict get $sizes $label]]
    }
    if {[regexp {^other-200k\.html$} $name]} {
	return [gen::document 205 200000]
    }
    if {[regexp {^real-(\w+)\.html$} $name -> label]} {
	return [gen::cut [realCorpus] [dict get $sizes $label]]
    }
    if {[regexp {^(synth|real)-(\w+)-([0-9.]+)\.html$} $name -> src label e]} {
	set seed [expr {1000 * ($src eq "real" ? 2 : 1)
	    + 10 * [dict get $seedOf $label] + [lsearch $edits $e]}]
	return [gen::edit [dataText $src-$label.html] $e $seed]
    }
    if {$name eq "table-3000.html"} {
	return [gen::table 3000 301]
    }
    if {$name eq "table-3000-1.html"} {
	return [gen::edit [dataText table-3000.html] 1 302]
    }
    if {[regexp {^interleaved-(\d+)-([yz])\.txt$} $name -> n letter]} {
	return [gen::interleaved $n $letter]
    }
    if {[regexp {^(tclhash|interned|random)-(\d+)k-(old|new)\.txt$} \
	    $name -> kind k side]} {
	set n [expr {$k * 1000}]
	set count [expr {$n + $n / 100}]
	switch -- $kind {
	    tclhash {
		set pair [gen::flood [gen::tclHashWords $count] $n " "]
	    }
	    interned {
		set pair [gen::flood [craftedTokens $count] $n "<br> "]
	    }
	    random {
		set pair [gen::flood [gen::randomWords $count] $n "<br> "]
	    }
	}
	return [lindex $pair [expr {$side eq "new"}]]
    }
    if {[regexp {^(topbit|samelength)-(\d+)k-(old|new)\.bin$} \
	    $name -> kind k side]} {
	set n [expr {$k * 1000}]
	set count [expr {$n + $n / 100}]
	set words [expr {$kind eq "topbit" ? [gen::topBitWords $count]
	    : [gen::sameLengthWords $count]}]
	return [lindex [gen::flood $words $n "<br> "] [expr {$side eq "new"}]]
    }
    if {[regexp {^formchange-(\w+)-(\d+)k-(old|new)\.txt$} $name -> kind k \
	    side]} {
	return [lindex [gen::formChange $kind [expr {$k * 1000}]] \
	    [expr {$side eq "new"}]]
    }
    if {[regexp {^region-(\w+)-(\d+)k-(old|new)\.txt$} $name -> kind k side]} {
	return [lindex [gen::region $kind [expr {$k * 1000}]] \
	    [expr {$side eq "new"}]]
    }
    if {[regexp {^(\w+)-(\d+)k-(old|new)\.txt$} $name -> kind k side]} {
	return [lindex [gen::repetitive $kind [expr {$k * 1000}]] \
	    [expr {$side eq "new"}]]
    }
    error "no way to make $name"
}

# realCorpus --
#
#	The main content of the manual's library pages in name order, enough
#	for the largest size, read once.

proc realCorpus {} {
    global opt corpus
    if {[info exists corpus]} {
	return $corpus
    }
    set files [lsort [glob -nocomplain -directory $opt(docs) \
	-types f library/*.html]]
    if {![llength $files]} {
	set files [lsort [glob -nocomplain -directory $opt(docs) -types f \
	    *.html */*.html]]
    }
    if {![llength $files]} {
	error "no HTML pages under $opt(docs)"
    }
    set corpus [gen::realCorpus $files 5100000]
    if {[string length $corpus] < 5000000} {
	puts stderr "note: the manual under $opt(docs) gives only\
	    [string length $corpus] characters; the largest real cases are\
	    smaller than their names say"
    }
    return $corpus
}

# dataFile, dataText --
#
#	The path of a data file, made first if it is missing; its text.

proc dataFile {name} {
    global opt
    set path [file join $opt(data) $name]
    if {![file exists $path]} {
	puts stderr "making $name"
	set tmp $path.tmp
	gen::writeFile $tmp [makeText $name]
	file rename -force $tmp $path
    }
    return $path
}

proc dataText {name} {
    gen::readFile [dataFile $name]
}

# ---------------------------------------------------------------------------
# Selection.

set selected {}
foreach c $cases {
    set name [dict get $c name]
    set match 0
    foreach p [split $opt(case) ,] {
	if {[string match $p $name]} {
	    set match 1
	}
    }
    if {!$match} {
	continue
    }
    if {$opt(quick) && [dict get $c size] > 1000000} {
	continue
    }
    lappend selected $c
}
if {$opt(list)} {
    foreach c $cases {
	puts [dict get $c name]
    }
    exit 0
}
if {![llength $selected]} {
    puts stderr "no case matches \"$opt(case)\" (--list shows them)"
    exit 2
}
if {!$opt(files) && ($opt(lib) eq "" || ![file exists $opt(lib)])} {
    puts stderr "library not found: \"$opt(lib)\" (give --lib)"
    exit 2
}
if {$opt(data) eq ""} {
    puts stderr "--data DIR is needed"
    exit 2
}
set needDocs 0
foreach c $selected {
    if {[string match real-* [dict get $c name]]} {
	set needDocs 1
    }
}
if {$needDocs && ($opt(docs) eq "" || ![file isdirectory $opt(docs)])} {
    puts stderr "the real-* cases need the HTML manual of a Debian\
	documentation package (bench/run.sh installs python3.11-doc when run\
	as root; otherwise: apt-get install -y python3.11-doc), or leave them\
	out with --case 'synth-*,identical-*,unrelated-*,table-*,interleaved-*'"
    exit 2
}
if {[auto_execok timeout] eq ""} {
    puts stderr "the coreutils command \"timeout\" is needed"
    exit 2
}

# The data files depend on the generator and on the manual: a stamp of
# both decides whether the files made by an earlier run can be reused.
file mkdir $opt(data)
set genFile [file join $benchDir gen.tcl]
proc pkgVersion {pkg} {
    if {[catch {exec dpkg-query -W -f {${Version}} $pkg} v]} {
	return ""
    }
    return $v
}
set stamp [list gen [file size $genFile] [file mtime $genFile] \
    docs $opt(docs) [pkgVersion $opt(docs-pkg)]]
set stampFile [file join $opt(data) STAMP]
set old ""
if {[file exists $stampFile]} {
    set old [gen::readFile $stampFile]
}
if {$old ne $stamp} {
    foreach f [glob -nocomplain -directory $opt(data) *.html *.txt *.bin] {
	file delete $f
    }
    gen::writeFile $stampFile $stamp
}
if {$opt(files)} {
    foreach c $selected {
	lassign [dict get $c files] f1 f2
	puts [list [dict get $c name] [file normalize [dataFile $f1]] \
	    [file normalize [dataFile $f2]]]
    }
    exit 0
}

# ---------------------------------------------------------------------------
# Running and reporting.

proc median {values} {
    set v [lsort -real $values]
    set n [llength $v]
    if {$n == 0} {
	return ""
    }
    if {$n % 2} {
	return [lindex $v [expr {$n / 2}]]
    }
    expr {([lindex $v [expr {$n / 2 - 1}]] + [lindex $v [expr {$n / 2}]]) / 2.0}
}

# runMemory --
#
#	The memory of one run of "tagdelta cmd" (compare or markup) on the
#	case's texts, in KB, measured in a process of its own; empty if the
#	process failed.

proc runMemory {c cmd} {
    global opt benchDir hardSeconds
    lassign [dict get $c files] f1 f2
    set log [file join $opt(data) last-memory.log]
    file delete $log
    if {[catch {
	exec timeout -s KILL $hardSeconds [info nameofexecutable] \
	    [file join $benchDir case.tcl] [file normalize $opt(lib)] \
	    [dict get $c mode] [dataFile $f1] [dataFile $f2] $log memory \
	    $cmd 2>@1
    }] || ![file exists $log]} {
	return ""
    }
    set grow ""
    regexp {grow (\d+)} [gen::readFile $log] -> grow
    return $grow
}

# runCase --
#
#	Runs one case in its own process and returns a dict: medians in
#	microseconds (compare, markup, getopcodes, floor; empty when no run
#	finished), runs per phase, bytes1, bytes2, peak (KB), the memory of
#	one compare and of one markup (KB), note.

proc runCase {c} {
    global opt benchDir minRuns minMs maxRuns timeoutMs hardSeconds
    lassign [dict get $c files] f1 f2
    set p1 [dataFile $f1]
    set p2 [dataFile $f2]
    set log [file join $opt(data) last-run.log]
    file delete $log
    set killed 0
    set err ""
    if {[catch {
	exec timeout -s KILL $hardSeconds [info nameofexecutable] \
	    [file join $benchDir case.tcl] [file normalize $opt(lib)] \
	    [dict get $c mode] $p1 $p2 $log $minRuns $minMs $maxRuns \
	    $timeoutMs 2>@1
    } msg opts]} {
	set ec [dict get $opts -errorcode]
	# timeout(1) signals its whole process group, so it may die of the
	# KILL itself, or report the child's death as status 137.
	if {([lindex $ec 0] eq "CHILDKILLED" && [lindex $ec 2] eq "SIGKILL")
		|| ([lindex $ec 0] eq "CHILDSTATUS" && [lindex $ec 2] in {124 137})} {
	    set killed 1
	} else {
	    set err $msg
	}
    }
    set r [dict create compare "" markup "" getopcodes "" floor "" \
	bytes1 0 bytes2 0 peak "" note ""]
    array set times {compare {} markup {} getopcodes {} floor {}}
    set cut {}
    if {[file exists $log]} {
	foreach line [split [gen::readFile $log] \n] {
	    switch -- [lindex $line 0] {
		time {
		    lappend times([lindex $line 1]) [lindex $line 2]
		}
		cut {
		    lappend cut [lindex $line 1]
		}
		bytes1 - bytes2 - peak {
		    dict set r [lindex $line 0] [lindex $line 1]
		}
	    }
	}
    }
    foreach phase {compare markup getopcodes floor} {
	dict set r $phase [median $times($phase)]
	dict set r runs-$phase [llength $times($phase)]
    }
    set runs "[llength $times(floor)]/[llength $times(compare)]/[llength\
	$times(markup)]/[llength $times(getopcodes)] runs"
    if {!$killed && $err eq ""} {
	foreach cmd {compare markup} {
	    dict set r mem-$cmd [runMemory $c $cmd]
	}
    }
    if {$killed} {
	dict set r note "killed after ${hardSeconds} s, $runs"
    } elseif {$err ne ""} {
	dict set r note "failed: [string range [lindex [split $err \n] 0] 0 60]"
	puts stderr $err
    } elseif {[llength $cut]} {
	dict set r note "cut at $opt(timeout) s: [join $cut ,], $runs"
    }
    return $r
}

set columns {
    {case 17 -} {"size/side" 10 ""} {"edit %" 6 ""} {"compare ms" 11 ""}
    {"markup ms" 10 ""} {"getopcodes ms" 13 ""} {"floor ms" 9 ""}
    {ratio 6 ""} {"markup/compare" 14 ""} {MB/s 7 ""} {"peak MB" 8 ""}
    {"compare MB" 10 ""} {"markup MB" 9 ""} {note 0 -}
}

proc fmtMs {us} {
    if {$us eq ""} {
	return "-"
    }
    set ms [expr {$us / 1000.0}]
    if {$ms < 10} {
	return [format %.3f $ms]
    } elseif {$ms < 1000} {
	return [format %.1f $ms]
    }
    return [format %.0f $ms]
}

proc fmtSize {bytes} {
    if {$bytes >= 1000000} {
	return [format "%.2f MB" [expr {$bytes / 1e6}]]
    }
    return [format "%.1f KB" [expr {$bytes / 1e3}]]
}

proc rowCells {c r} {
    set cmp [dict get $r compare]
    set flo [dict get $r floor]
    set bytes [expr {[dict get $r bytes1] + [dict get $r bytes2]}]
    set ratio -
    set mbs -
    if {$cmp ne "" && $flo ne "" && $flo > 0} {
	set ratio [format %.1f [expr {double($cmp) / $flo}]]
    }
    if {$cmp ne "" && $cmp > 0} {
	set mbs [format %.1f [expr {$bytes / double($cmp)}]]
    }
    set mk [dict get $r markup]
    set vs -
    if {$cmp ne "" && $mk ne "" && $cmp > 0} {
	set vs [format %.2f [expr {double($mk) / $cmp}]]
    }
    set mb {}
    foreach key {peak mem-compare mem-markup} {
	set kb [expr {[dict exists $r $key] ? [dict get $r $key] : ""}]
	lappend mb [expr {$kb eq "" || $kb == 0 ? "-" :
	    [format %.1f [expr {$kb / 1024.0}]]}]
    }
    lassign $mb peak memCompare memMarkup
    list [dict get $c name] [fmtSize [dict get $r bytes1]] [dict get $c edit] \
	[fmtMs $cmp] [fmtMs $mk] [fmtMs [dict get $r getopcodes]] \
	[fmtMs $flo] $ratio $vs $mbs $peak $memCompare $memMarkup \
	[dict get $r note]
}

proc textRow {cells} {
    global columns
    set line ""
    foreach cell $cells col $columns {
	lassign $col title width align
	if {$width == 0} {
	    append line $cell
	} elseif {$align eq "-"} {
	    append line [format "%-*s " $width $cell]
	} else {
	    append line [format "%*s " $width $cell]
	}
    }
    string trimright $line
}

proc titles {} {
    global columns
    set t {}
    foreach col $columns {
	lappend t [lindex $col 0]
    }
    return $t
}

# growth --
#
#	Lines on how the interleaved cases grow with the number of pairs: the
#	exponent k of time ~ n^k between the smallest and the largest n, and
#	the least-squares slope over all of them.

proc growth {rows} {
    set pts {compare {} getopcodes {}}
    foreach {c r} $rows {
	if {[regexp {^interleaved-(\d+)$} [dict get $c name] -> n]} {
	    foreach p {compare getopcodes} {
		set t [dict get $r $p]
		if {$t ne "" && $t > 0} {
		    dict lappend pts $p [list $n $t]
		}
	    }
	}
    }
    set lines {}
    foreach p {compare getopcodes} {
	set l [lsort -integer -index 0 [dict get $pts $p]]
	if {[llength $l] < 2} {
	    continue
	}
	lassign [lindex $l 0] n0 t0
	lassign [lindex $l end] n1 t1
	set k [expr {log(double($t1) / $t0) / log(double($n1) / $n0)}]
	set sx 0.0; set sy 0.0; set sxx 0.0; set sxy 0.0
	foreach pt $l {
	    set x [expr {log([lindex $pt 0])}]
	    set y [expr {log([lindex $pt 1])}]
	    set sx [expr {$sx + $x}]
	    set sy [expr {$sy + $y}]
	    set sxx [expr {$sxx + $x * $x}]
	    set sxy [expr {$sxy + $x * $y}]
	}
	set m [llength $l]
	set slope [expr {($m * $sxy - $sx * $sy) / ($m * $sxx - $sx * $sx)}]
	set each {}
	foreach pt $l {
	    lappend each "[lindex $pt 0]: [fmtMs [lindex $pt 1]] ms"
	}
	lappend lines [format "interleaved %s: %s; %d -> %d pairs is x%.1f,\
	    time ~ n^%.2f (least squares over %d sizes: n^%.2f)" $p \
	    [join $each ", "] $n0 $n1 [expr {double($t1) / $t0}] $k $m $slope]
    }
    return $lines
}

# repetitiveGrowth --
#
#	Lines on the repetitive and crafted cases: for each kind, the
#	compare/floor and markup/floor ratios at 40,000 and at 160,000 words
#	a side, and how much each grew.

proc repetitiveGrowth {rows} {
    set ratios {}
    foreach {c r} $rows {
	if {[regexp {^(\w+)-(40|160)k$} [dict get $c name] -> kind k]} {
	    set cmp [dict get $r compare]
	    set mku [dict get $r markup]
	    set flo [dict get $r floor]
	    if {$cmp ne "" && $mku ne "" && $flo ne "" && $flo > 0} {
		dict set ratios $kind $k [list [expr {double($cmp) / $flo}] \
		    [expr {double($mku) / $flo}]]
	    }
	}
    }
    set lines {}
    dict for {kind byK} $ratios {
	if {[dict exists $byK 40] && [dict exists $byK 160]} {
	    lassign [dict get $byK 40] c40 m40
	    lassign [dict get $byK 160] c160 m160
	    lappend lines [format "%s: compare/floor %.1f at 40,000 words a\
		side, %.1f at 160,000 (x%.2f); markup/floor %.1f, %.1f\
		(x%.2f)" $kind $c40 $c160 [expr {$c160 / $c40}] $m40 $m160 \
		[expr {$m160 / $m40}]]
	}
    }
    return $lines
}

# regionGrowth --
#
#	Lines on the region cases: for each kind, markup/compare and
#	markup/floor at 40,000 and at 160,000 words a side, and how much the
#	second grew.

proc regionGrowth {rows} {
    set ratios {}
    foreach {c r} $rows {
	if {[regexp {^region-(\w+)-(40|160)k$} [dict get $c name] -> kind k]} {
	    set cmp [dict get $r compare]
	    set mk [dict get $r markup]
	    set flo [dict get $r floor]
	    if {$cmp ne "" && $mk ne "" && $flo ne "" && $flo > 0} {
		dict set ratios $kind $k [list [expr {double($mk) / $cmp}] \
		    [expr {double($mk) / $flo}]]
	    }
	}
    }
    set lines {}
    dict for {kind byK} $ratios {
	if {[dict exists $byK 40] && [dict exists $byK 160]} {
	    lassign [dict get $byK 40] c40 f40
	    lassign [dict get $byK 160] c160 f160
	    lappend lines [format "region-%s: markup/compare %.2f at 40,000\
		words a side, %.2f at 160,000; markup/floor %.1f and %.1f\
		(x%.2f)" $kind $c40 $c160 $f40 $f160 [expr {$f160 / $f40}]]
	}
    }
    return $lines
}

proc firstLine {cmd} {
    if {[catch {exec {*}$cmd 2>/dev/null} v]} {
	return ""
    }
    lindex [split $v \n] 0
}

proc machine {} {
    global opt
    set cpu unknown
    if {![catch {open /proc/cpuinfo} f]} {
	set info [read $f]
	close $f
	if {[regexp -line {^model name\s*:\s*(.*)$} $info -> m]} {
	    set cpu [string trim $m]
	}
    }
    set commit [firstLine {git rev-parse --short HEAD}]
    if {$commit eq ""} {
	set commit "none (no commit yet)"
    } elseif {[firstLine {git --no-optional-locks status --porcelain
	    --untracked-files=no}] ne ""} {
	append commit " (with uncommitted changes)"
    }
    set docs -
    if {$opt(docs-pkg) ne ""} {
	set docs "$opt(docs-pkg) [pkgVersion $opt(docs-pkg)]"
    }
    dict create date [clock format [clock seconds] -format "%Y-%m-%d %H:%M %Z"] \
	tcl [info patchlevel] nproc [firstLine nproc] cpu $cpu commit $commit \
	docs $docs
}

# ---------------------------------------------------------------------------
# Main.

# Make all inputs first, so that the table comes out in one piece.
foreach c $selected {
    foreach f [dict get $c files] {
	dataFile $f
    }
}

set m [machine]
puts "tagdelta benchmark, [dict get $m date]: Tcl [dict get $m tcl],\
    [dict get $m nproc] CPUs ([dict get $m cpu]), commit [dict get $m commit]"
puts "[expr {$opt(quick) ? "quick run" : "full run"}]: median of\
    >= $minRuns runs (until [expr {$minMs / 1000.0}] s, at most $maxRuns);\
    a phase stops repeating after $opt(timeout) s"
puts ""
set head [textRow [titles]]
puts $head
puts [string repeat - [string length $head]]
set rows {}
foreach c $selected {
    set r [runCase $c]
    lappend rows $c $r
    puts [textRow [rowCells $c $r]]
    flush stdout
}
set growthLines [concat [growth $rows] [repetitiveGrowth $rows] \
    [regionGrowth $rows]]
if {[llength $growthLines]} {
    puts ""
    puts [join $growthLines \n]
}

# The units that markup marks on the real pairs of up to 1 MB a side,
# beside the fewest that any alignment could mark (bench/marked.tcl; the
# optimum is too slow to find in Tcl for the larger ones).
set markedRows {}
foreach c $selected {
    if {![regexp {^real-(10k|100k|1m)-} [dict get $c name]]} {
	continue
    }
    lassign [dict get $c files] f1 f2
    if {[catch {exec [info nameofexecutable] [file join $benchDir marked.tcl] \
	    $opt(lib) [dataFile $f1] [dataFile $f2]} line]
	    || ![regexp {units (\d+) marked (\d+) fewest (\d+)} $line \
		-> units marked fewest]} {
	continue
    }
    set ratio -
    if {$fewest > 0} {
	set ratio [format %.3f [expr {double($marked) / $fewest}]]
    }
    lappend markedRows [list [dict get $c name] $units \
	[format %.2f [expr {100.0 * $marked / max($units, 1)}]] \
	[format %.2f [expr {100.0 * $fewest / max($units, 1)}]] $ratio]
}
set markedTitles {case units marked% fewest% marked/fewest}
if {[llength $markedRows]} {
    puts ""
    puts [join $markedTitles \t]
    foreach row $markedRows {
	puts [join $row \t]
    }
}

# The markdown copy.
set md "# tagdelta benchmark results\n\n"
append md "- date: [dict get $m date]\n"
append md "- Tcl: [dict get $m tcl]\n"
append md "- nproc: [dict get $m nproc]\n"
append md "- CPU: [dict get $m cpu]\n"
append md "- git commit: [dict get $m commit]\n"
append md "- real documents: [dict get $m docs]\n"
append md "- run: [expr {$opt(quick) ? "--quick" : "full"}], cases\
    `$opt(case)`; median of at least $minRuns runs (going on until\
    [expr {$minMs / 1000.0}] s, at most $maxRuns); a phase stops repeating\
    after $opt(timeout) s\n\n"
set t [titles]
append md "| [join $t { | }] |\n"
set align {}
foreach col $::columns {
    lappend align [expr {[lindex $col 2] eq "-" ? "---" : "---:"}]
}
append md "| [join $align { | }] |\n"
foreach {c r} $rows {
    set cells [rowCells $c $r]
    append md "| [join $cells { | }] |\n"
}
if {[llength $growthLines]} {
    append md "\n"
    foreach l $growthLines {
	append md "- $l\n"
    }
}
append md "\nTimes are medians in milliseconds. ratio = compare / floor (the\
    floor being Tcl's split of both texts at spaces); markup/compare = markup\
    time / compare time; MB/s = bytes of both texts / compare time; peak MB =\
    VmHWM of the process that ran the case; compare MB and markup MB = the\
    memory of one run of each, in a process of its own. See bench/README.md.\n"
if {[llength $markedRows]} {
    append md "\nThe units that markup marks on the real pairs (words cut as\
	markup cuts them; both texts counted), as a share of all their units,\
	beside the fewest that any alignment could mark:\n\n"
    append md "| [join $markedTitles { | }] |\n| --- | ---: | ---: | ---: | ---: |\n"
    foreach row $markedRows {
	append md "| [join $row { | }] |\n"
    }
}
set outFile [expr {$opt(out) ne "" ? $opt(out) : [file join $benchDir results.md]}]
gen::writeFile $outFile $md
puts "\nwritten to [file tail [file dirname $outFile]]/[file tail $outFile]"
