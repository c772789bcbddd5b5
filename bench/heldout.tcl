# heldout.tcl --
#
#	How markup reads on held-out pairs: real pages of projects that the
#	tests never use, each at two published releases, whole and as they
#	ship (heldout-pairs.txt). Nothing in tests/ reads them and no test
#	runs this script: they stay out of tuning.
#
#	    tclsh heldout.tcl LIB CACHEDIR ?-jobs N? ?-pairs GLOB,...?
#		?-keep DIR? ?-tclfewest? ?-fetchonly?
#
#	First it fetches the packages of the pairs that CACHEDIR does not
#	hold yet (Debian packages from the pool of the mirror that apt uses,
#	npm packages with "npm pack") and unpacks each once. Then, for the
#	library LIB, it prints per pair and in total:
#	    fewest, marked  the units that any alignment marks at the fewest
#			    and the units that markup marks (readable.tcl),
#			    and their ratio; "over 1.10" counts only pairs
#			    with at least 20 units to mark
#	    same	    groups of the same words struck and added again
#	    +err	    validator errors that the result of markup, and
#			    its -changesonly summary, add beyond the new
#			    page's own (the Nu checker, in batches)
#	    tree	    whether Chromium's tree of the result, without
#			    its removed elements and with its marks unwrapped,
#			    is the new page's tree
#	    m/c		    markup's time over compare's (medians of runs
#			    taken in turn in one process)
#	Each pair is measured in a tclsh of its own, the checker and the
#	browser run in batches, at most N (-jobs, default 6) at once; the
#	times are taken one pair at a time, in a tclsh of their own.
#	The pages go into CACHEDIR/run-PID, which is deleted at the end;
#	-keep writes them into DIR and keeps them. -pairs keeps the pairs
#	whose names match one of the glob patterns; -tclfewest counts the
#	fewest also with readable.tcl's own search, which is slow, to check
#	the count of "diff --minimal" that the script uses (its units one a
#	line); -fetchonly stops after the fetch.

set here [file dirname [file normalize [info script]]]
set tests [file join $here .. tests]
source -encoding utf-8 [file join $tests validate.tcl]
source [file join $tests readable.tcl]

namespace eval ::heldout {
    variable here $::here
    variable tests $::tests
    variable pairsFile [file join $here heldout-pairs.txt]
    # A pair counts for "over 1.10" from this many units to mark.
    variable minUnits 20
}

#----------------------------------------------------------------------
# The list of pairs
#----------------------------------------------------------------------

# ::heldout::readList --
#
#	The packages and pairs of heldout-pairs.txt: {packages pairs}, the
#	first a dict from alias to {kind origin}, the second a list of
#	{name oldAlias oldPage newAlias newPage}.

proc ::heldout::readList {} {
    variable pairsFile
    set packages [dict create]
    set pairs {}
    foreach line [split [::pagepairs::readText $pairsFile] \n] {
	if {[regexp {^\s*(#|$)} $line]} {
	    continue
	}
	switch [lindex $line 0] {
	    package {
		lassign $line - alias kind origin
		dict set packages $alias [list $kind $origin]
	    }
	    pair {
		lassign $line - name oldAlias oldPage newAlias newPage
		if {$newPage eq ""} {
		    set newPage $oldPage
		}
		lappend pairs [list $name $oldAlias $oldPage $newAlias $newPage]
	    }
	    default {
		error "heldout-pairs.txt: cannot read \"$line\""
	    }
	}
    }
    return [list $packages $pairs]
}

#----------------------------------------------------------------------
# Fetching
#----------------------------------------------------------------------

# ::heldout::mirrors --
#
#	The archives that apt fetches from: a dict from "main" and
#	"security" to the URI of the Debian archive of that label.

proc ::heldout::mirrors {} {
    set found [dict create]
    foreach line [split [exec apt-get indextargets \
	    --format {$(REPO_URI) $(ORIGIN) $(LABEL)}] \n] {
	lassign $line uri vendor label
	if {$vendor ne "Debian"} {
	    continue
	}
	set role [expr {$label eq "Debian-Security" ? "security" : "main"}]
	if {![dict exists $found $role]} {
	    dict set found $role [string trimright $uri /]
	}
    }
    return $found
}

# ::heldout::fetch --
#
#	Makes sure that the package with the alias is unpacked in the cache
#	(CACHE/unpacked/ALIAS); fetches it into CACHE/packages first when it
#	is not there. Each step writes beside its target and renames, so an
#	interrupted run leaves nothing half made. Returns the tree's path.

proc ::heldout::fetch {cache alias kind origin} {
    variable mirrorUris
    set tree [file join $cache unpacked $alias]
    if {[file isdirectory $tree]} {
	return $tree
    }
    file mkdir [file join $cache packages] [file join $cache unpacked]
    set archive [file join $cache packages $alias[expr {$kind eq "deb"
	? ".deb" : ".tgz"}]]
    if {![file isfile $archive]} {
	puts stderr "fetching $origin"
	switch $kind {
	    deb {
		if {![info exists mirrorUris]} {
		    set mirrorUris [mirrors]
		}
		set role [expr {[string match pool/updates/* $origin]
		    ? "security" : "main"}]
		if {![dict exists $mirrorUris $role]} {
		    error "apt names no Debian archive of the $role pool"
		}
		exec curl -sSfL -o $archive.tmp \
		    [dict get $mirrorUris $role]/$origin 2>@stderr
	    }
	    npm {
		set dir $archive.tmp.d
		file delete -force $dir
		file mkdir $dir
		set made [exec npm pack --silent --pack-destination $dir \
		    $origin 2>@stderr]
		file rename [file join $dir [lindex [split $made \n] end]] \
		    $archive.tmp
		file delete -force $dir
	    }
	    default {
		error "unknown kind of package \"$kind\""
	    }
	}
	file rename -force $archive.tmp $archive
    }
    set dir $tree.tmp
    file delete -force $dir
    file mkdir $dir
    if {$kind eq "deb"} {
	exec dpkg-deb -x $archive $dir
    } else {
	exec tar -xzf $archive -C $dir
    }
    file rename $dir $tree
    return $tree
}

#----------------------------------------------------------------------
# Pages
#----------------------------------------------------------------------

# ::heldout::charset --
#
#	The Tcl encoding of a page's bytes: the one its byte order mark, XML
#	declaration or meta tag names (in its first 4 KB), else UTF-8.

proc ::heldout::charset {bytes} {
    if {[string range $bytes 0 2] eq "\xef\xbb\xbf"} {
	return utf-8
    }
    set head [string range $bytes 0 4095]
    if {![regexp -nocase {<\?xml[^>]*encoding\s*=\s*["']([-\w.:]+)} $head -> name]
	    && ![regexp -nocase {<meta[^>]*charset\s*=\s*["']?([-\w.:]+)} $head -> name]} {
	return utf-8
    }
    set name [string tolower $name]
    foreach {from to} {
	{^utf-?8$} utf-8 {^(us-)?ascii$} ascii {^iso-?8859-(\d+)$} {iso8859-\1}
	{^windows-(\d+)$} {cp\1} {^shift_jis$} shiftjis {^euc-?(\w+)$} {euc-\1}
	{^iso-2022-jp$} iso2022-jp {^gb2312$} gb2312 {^big5$} big5
    } {
	if {[regsub $from $name $to tcl]} {
	    if {$tcl ni [encoding names]} {
		break
	    }
	    return $tcl
	}
    }
    error "no Tcl encoding for the charset \"$name\""
}

# ::heldout::readPage --
#
#	A page as {text encoding bytes}.

proc ::heldout::readPage {path} {
    set chan [open $path rb]
    set bytes [read $chan]
    close $chan
    set encoding [charset $bytes]
    list [encoding convertfrom $encoding $bytes] $encoding $bytes
}

proc ::heldout::writeBytes {path bytes} {
    set chan [open $path wb]
    puts -nonewline $chan $bytes
    close $chan
}

# The pages of a pair in the cache: {oldPath newPath}.
proc ::heldout::pagePaths {cache pair} {
    lassign $pair name oldAlias oldPage newAlias newPage
    list [file join $cache unpacked $oldAlias $oldPage] \
	[file join $cache unpacked $newAlias $newPage]
}

#----------------------------------------------------------------------
# One pair, in a process of its own
#----------------------------------------------------------------------

# ::heldout::fewest --
#
#	The fewest units that any alignment of the two lists of units marks,
#	by "diff --minimal" over the lists written one unit a line: its
#	shortest edit script removes and adds exactly the units outside a
#	longest common subsequence, as readable.tcl's ::rd::fewest counts.

proc ::heldout::fewest {a b dir name} {
    set files {}
    foreach units [list $a $b] side {old new} {
	set path [file join $dir $name.$side.units]
	set chan [open $path w]
	fconfigure $chan -encoding utf-8 -translation lf
	puts -nonewline $chan [join $units \n]\n
	close $chan
	lappend files $path
    }
    # diff's status 1 says that the lists differ.
    if {[catch {exec diff --minimal {*}$files} out opts]
	    && [lindex [dict get $opts -errorcode] 0] ne "CHILDSTATUS"} {
	return -options $opts $out
    }
    file delete {*}$files
    regexp -all -line {^[<>] } $out
}

# ::heldout::timeBoth --
#
#	The medians of compare's and of markup's time on the texts, in
#	microseconds: one run of each a round, at least 11 rounds and on
#	until a second has passed (at most 51). Each run has fresh
#	copies of the texts and an index of nothing, as a first comparison
#	has (case.tcl's fresh and forget).

proc ::heldout::timeBoth {old new} {
    set times [dict create compare {} markup {}]
    set start [clock milliseconds]
    for {set round 0} {$round < 51
	    && ($round < 11 || [clock milliseconds] - $start < 1000)} {incr round} {
	foreach command {compare markup} {
	    set a ""
	    append a $old
	    set b ""
	    append b $new
	    tagdelta getmatchingblocks {heldout-reset} {heldout-reset}
	    set t0 [clock microseconds]
	    set result [tagdelta $command $a $b]
	    dict lappend times $command [expr {[clock microseconds] - $t0}]
	    unset result
	}
    }
    lmap command {compare markup} {
	set sorted [lsort -integer [dict get $times $command]]
	lindex $sorted [expr {[llength $sorted] / 2}]
    }
}

# ::heldout::measure --
#
#	Measures one pair and writes its pages into dir: NAME.new.html (the
#	new page's bytes), NAME.markup.html (markup's result, in the page's
#	encoding) and NAME.changes.html (the -changesonly summary in the
#	validator's minimal page). Returns a dict of the figures.

proc ::heldout::measure {cache dir pair tclFewest} {
    lassign $pair name
    lassign [pagePaths $cache $pair] oldPath newPath
    lassign [readPage $oldPath] old - oldBytes
    lassign [readPage $newPath] new encoding newBytes
    set full [tagdelta markup $old $new]
    set only [tagdelta markup $old $new -changesonly]
    writeBytes [file join $dir $name.new.html] $newBytes
    writeBytes [file join $dir $name.markup.html] \
	[encoding convertto $encoding $full]
    ::pagepairs::writeText [file join $dir $name.changes.html] \
	[::validate::page $only]
    set a [::rd::visibleUnits $old]
    set b [::rd::visibleUnits $new]
    set figures [dict create name $name encoding $encoding \
	oldBytes [string length $oldBytes] newBytes [string length $newBytes] \
	units [expr {[llength $a] + [llength $b]}] \
	fewest [fewest $a $b $dir $name] marked [::rd::marked $full] \
	same [::rd::sameWordGroups $full]]
    if {$tclFewest} {
	dict set figures tclFewest [::rd::fewest $old $new]
    }
    return $figures
}

# The times of one pair, {compareUs markupUs}, in a process that has
# done nothing else.
proc ::heldout::timePair {cache pair} {
    lassign [pagePaths $cache $pair] oldPath newPath
    timeBoth [lindex [readPage $oldPath] 0] [lindex [readPage $newPath] 0]
}

#----------------------------------------------------------------------
# Running commands side by side
#----------------------------------------------------------------------

# ::heldout::runAll --
#
#	Runs the commands (each a list for open |) with at most jobs of them
#	at once, their standard error into files in dir; returns the
#	standard output of each, in order. A command that fails stops the
#	run with its status and standard error.

proc ::heldout::runAll {dir jobs commands} {
    variable pool
    array unset pool
    set pool(next) 0
    set pool(running) 0
    set pool(failed) ""
    set pool(commands) $commands
    set pool(jobs) $jobs
    set pool(dir) $dir
    StartMore
    while {$pool(running) > 0} {
	vwait ::heldout::pool(running)
    }
    if {$pool(failed) ne ""} {
	error $pool(failed)
    }
    set outs {}
    for {set k 0} {$k < [llength $commands]} {incr k} {
	lappend outs $pool(out,$k)
    }
    return $outs
}

proc ::heldout::StartMore {} {
    variable pool
    while {$pool(running) < $pool(jobs) && $pool(failed) eq ""
	    && $pool(next) < [llength $pool(commands)]} {
	set k $pool(next)
	incr pool(next)
	set errFile [file join $pool(dir) job-$k.err]
	set chan [open |[list {*}[lindex $pool(commands) $k] 2> $errFile] r]
	fconfigure $chan -encoding utf-8 -translation lf -blocking 0
	set pool(out,$k) ""
	fileevent $chan readable [list ::heldout::Collect $chan $k $errFile]
	incr pool(running)
    }
}

proc ::heldout::Collect {chan k errFile} {
    variable pool
    append pool(out,$k) [read $chan]
    if {![eof $chan]} {
	return
    }
    fconfigure $chan -blocking 1
    if {[catch {close $chan} err]} {
	set chan [open $errFile r]
	set stderr [read $chan]
	close $chan
	set pool(failed) "[lindex $pool(commands) $k]: $err\n$stderr"
    }
    incr pool(running) -1
    StartMore
}

#----------------------------------------------------------------------
# The checker and the browser
#----------------------------------------------------------------------

# ::heldout::validateAll --
#
#	Runs the Nu checker over the pages of the pairs (new, markup,
#	changes), in about 2 * jobs batches of about equal bytes. Returns a
#	dict from pair to role to a dict from message kind to count, as
#	validate.tcl's ::validate::check does.

proc ::heldout::validateAll {dir names jobs} {
    set pages {}
    foreach name $names {
	foreach role {new markup changes} {
	    set path [file join $dir $name.$role.html]
	    lappend pages [list [file size $path] $name $role $path]
	}
    }
    # The largest first, each into the lightest batch.
    set count [expr {min([llength $pages], 2 * $jobs)}]
    set batches [lrepeat $count {}]
    set weights [lrepeat $count 0]
    foreach page [lsort -integer -decreasing -index 0 $pages] {
	set k [lsearch -exact $weights [tcl::mathfunc::min {*}$weights]]
	lset batches $k [linsert [lindex $batches $k] end $page]
	lset weights $k [expr {[lindex $weights $k] + [lindex $page 0]}]
    }
    set commands {}
    foreach batch $batches {
	lappend commands [list java -jar $::validate::jar --format json \
	    --stdout --exit-zero-always {*}[lmap page $batch {lindex $page 3}] \
	    | node [file join $::validate::here web vnu-messages.mjs]]
    }
    set byPath [dict create]
    set found [dict create]
    foreach page $pages {
	lassign $page size name role path
	dict set byPath [file normalize $path] [list $name $role]
	dict set found $name $role {}
    }
    foreach out [runAll $dir $jobs $commands] {
	set found [::validate::tally $out $byPath $found]
    }
    return $found
}

# The error kinds that a page has more often than the new page, each as
# "N more: KIND".
proc ::heldout::addedErrors {kinds newKinds} {
    lsearch -all -inline -glob [::validate::added $kinds $newKinds] {* more: error*}
}

# A file: URL for an absolute path, every byte outside the unreserved set
# and "/" percent-encoded.
proc ::heldout::fileUrl {path} {
    set url file://
    foreach byte [split [encoding convertto utf-8 $path] ""] {
	if {[regexp {[A-Za-z0-9/._~-]} $byte]} {
	    append url $byte
	} else {
	    append url [format %%%02X [scan $byte %c]]
	}
    }
    return $url
}

# ::heldout::treesAll --
#
#	Opens each pair's result and new page in sandboxed frames of driver
#	pages (heldout-tree.js), at most jobs browsers at once, a few pairs
#	a driver. Returns a dict from pair to "ok" or the first difference.

proc ::heldout::treesAll {dir names jobs} {
    variable here
    set script [fileUrl [file join $here heldout-tree.js]]
    set perDriver [expr {max(1, min(8, ([llength $names] + $jobs - 1) / $jobs))}]
    set commands {}
    for {set first 0} {$first < [llength $names]} {incr first $perDriver} {
	set frames ""
	foreach name [lrange $names $first [expr {$first + $perDriver - 1}]] {
	    foreach role {markup new} {
		append frames "<iframe sandbox=\"allow-same-origin\"\
		    data-pair=\"$name\" data-role=\"$role\"\
		    src=\"[fileUrl [file join $dir $name.$role.html]]\"></iframe>\n"
	    }
	}
	set driver [file join $dir driver-[llength $commands].html]
	::pagepairs::writeText $driver "<!DOCTYPE html>
<html lang=\"en\"><head><meta charset=\"utf-8\"><title>held-out trees</title>
<script src=\"$script\"></script></head><body>
$frames<pre id=\"report\"></pre>
</body></html>
"
	set profile [file join $dir profile-[llength $commands]]
	set command [list timeout -k 10 300 chromium --headless --disable-gpu \
	    --no-first-run --disable-background-networking \
	    --disable-component-update --disable-sync --disable-quic \
	    --user-data-dir=$profile --allow-file-access-from-files \
	    "--host-resolver-rules=MAP * ~NOTFOUND"]
	if {[exec id -u] == 0} {
	    lappend command --no-sandbox
	}
	lappend commands [list {*}$command --dump-dom [fileUrl $driver]]
    }
    set found [dict create]
    foreach dom [runAll $dir $jobs $commands] {
	if {![regexp {<pre id="report">(.*?)</pre>} $dom -> report]} {
	    error "a driver page has no report"
	}
	set lines [split [string map {&lt; < &gt; > &quot; \" &amp; &} $report] \n]
	if {[lindex $lines end] ne "done"} {
	    error "the driver's script did not finish:\n$report"
	}
	foreach line [lrange $lines 0 end-1] {
	    set fields [split $line \t]
	    dict set found [lindex $fields 0] [lrange $fields 1 end]
	}
    }
    return $found
}

#----------------------------------------------------------------------
# The report
#----------------------------------------------------------------------

proc ::heldout::ratio {marked fewest} {
    expr {$fewest == 0 ? ($marked == 0 ? 1.0 : "inf") : double($marked) / $fewest}
}

proc ::heldout::median {list} {
    set sorted [lsort -real $list]
    set n [llength $sorted]
    if {$n == 0} {
	return 0
    }
    expr {$n % 2 ? [lindex $sorted [expr {$n / 2}]]
	: ([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}
}

# ::heldout::report --
#
#	The table per pair, the totals, the worst pairs, and the details of
#	every problem found (same-word groups, added errors, trees).

proc ::heldout::report {figures found trees} {
    variable minUnits
    set lines {}
    set format "%-28s %7s %7s %6s %6s %6s %4s %5s %5s %4s %5s"
    lappend lines [format $format pair "old KB" "new KB" fewest marked ratio \
	same +err +err tree m/c]
    lappend lines [format $format "" "" "" "" "" "" "" markup chgs "" ""]
    set totals [dict create fewest 0 marked 0 same 0 errM 0 errC 0 trees 0 \
	over 0 counted 0 slow 0]
    set details {}
    set ratios {}
    set speeds {}
    foreach f $figures {
	set name [dict get $f name]
	set fewest [dict get $f fewest]
	set marked [dict get $f marked]
	set r [ratio $marked $fewest]
	set same [llength [dict get $f same]]
	set pair [dict get $found $name]
	set errM [addedErrors [dict get $pair markup] [dict get $pair new]]
	set errC [addedErrors [dict get $pair changes] [dict get $pair new]]
	set nErrM [::validate::addedCount $errM]
	set nErrC [::validate::addedCount $errC]
	set tree [expr {[dict exists $trees $name] ? [dict get $trees $name] : "missing"}]
	set treeOk [expr {$tree eq "ok"}]
	set speed [expr {double([dict get $f markupUs]) / max(1, [dict get $f compareUs])}]
	lappend speeds $speed
	dict incr totals fewest $fewest
	dict incr totals marked $marked
	dict incr totals same $same
	dict incr totals errM $nErrM
	dict incr totals errC $nErrC
	dict incr totals trees $treeOk
	if {$speed > 1.6} {
	    dict incr totals slow
	}
	if {$fewest >= $minUnits} {
	    dict incr totals counted
	    lappend ratios [list $name $r $marked $fewest]
	    if {$r > 1.10} {
		dict incr totals over
	    }
	}
	lappend lines [format $format $name \
	    [format %.0f [expr {[dict get $f oldBytes] / 1000.0}]] \
	    [format %.0f [expr {[dict get $f newBytes] / 1000.0}]] \
	    $fewest $marked [format %.3f $r] $same $nErrM $nErrC \
	    [expr {$treeOk ? "ok" : "no"}] [format %.2f $speed]]
	if {[dict exists $f tclFewest] && [dict get $f tclFewest] != $fewest} {
	    lappend details "$name: readable.tcl's search finds\
		[dict get $f tclFewest] fewest, diff --minimal $fewest"
	}
	foreach group [lrange [dict get $f same] 0 4] {
	    lappend details "$name: struck and added again: [list [string range $group 0 119]]"
	}
	foreach entry [concat [lmap e $errM {list markup $e}] [lmap e $errC {list changes $e}]] {
	    lappend details "$name: $entry"
	}
	if {!$treeOk} {
	    lappend details "$name: the browser's tree differs: $tree"
	}
    }
    set n [llength $figures]
    lappend lines "" "total ($n pairs): marked [dict get $totals marked] of fewest\
	[dict get $totals fewest],\
	[format %.3f [ratio [dict get $totals marked] [dict get $totals fewest]]]x;\
	over 1.10x: [dict get $totals over] of [dict get $totals counted] pairs\
	with at least $minUnits units to mark;\
	same-word groups: [dict get $totals same]"
    lappend lines "validator errors added: markup [dict get $totals errM],\
	-changesonly [dict get $totals errC]; browser's tree kept on\
	[dict get $totals trees]/$n; markup/compare median\
	[format %.2f [median $speeds]], most\
	[format %.2f [tcl::mathfunc::max {*}$speeds]], over 1.6x on\
	[dict get $totals slow] pairs"
    lappend lines "" "worst pairs (at least $minUnits units to mark):"
    foreach entry [lrange [lsort -real -decreasing -index 1 $ratios] 0 9] {
	lassign $entry name r marked fewest
	lappend lines [format "  %-28s %.3fx (%d marked, %d fewest)" $name $r $marked $fewest]
    }
    if {[llength $details]} {
	lappend lines "" "details:" {*}[lmap d $details {string cat "  " $d}]
    }
    join $lines \n
}

#----------------------------------------------------------------------
# Main
#----------------------------------------------------------------------

proc ::heldout::usage {} {
    puts stderr "usage: tclsh heldout.tcl LIB CACHEDIR ?-jobs N? ?-pairs GLOB,...?\
	?-keep DIR? ?-tclfewest? ?-fetchonly?"
    exit 2
}

proc ::heldout::main {argv} {
    variable here
    if {[lindex $argv 0] in {-measure -time}} {
	# One pair, for the main process: prints its figures or its times.
	lassign $argv mode lib cache dir name tclFewest
	load $lib Tagdelta
	lassign [readList] packages pairs
	set pair [lsearch -inline -exact -index 0 $pairs $name]
	if {$mode eq "-time"} {
	    puts [timePair $cache $pair]
	} else {
	    puts [measure $cache $dir $pair $tclFewest]
	}
	return
    }
    if {[llength $argv] < 2} {
	usage
    }
    lassign $argv lib cache
    set lib [file normalize $lib]
    set cache [file normalize $cache]
    set jobs 6
    set globs *
    set keep ""
    set tclFewest 0
    set fetchOnly 0
    set options [lrange $argv 2 end]
    while {[llength $options]} {
	set options [lassign $options option]
	switch -- $option {
	    -jobs {set options [lassign $options jobs]}
	    -pairs {
		set options [lassign $options value]
		set globs [split $value ,]
	    }
	    -keep {
		set options [lassign $options keep]
		set keep [file normalize $keep]
	    }
	    -tclfewest {set tclFewest 1}
	    -fetchonly {set fetchOnly 1}
	    default {usage}
	}
    }
    if {![string is integer -strict $jobs] || $jobs < 1} {
	usage
    }

    lassign [readList] packages pairs
    set kept {}
    foreach pair $pairs {
	foreach glob $globs {
	    if {[string match $glob [lindex $pair 0]]} {
		lappend kept $pair
		break
	    }
	}
    }
    set pairs $kept
    if {[llength $pairs] == 0} {
	puts stderr "no pair matches"
	exit 2
    }
    set started [clock milliseconds]
    foreach pair $pairs {
	lassign $pair name oldAlias oldPage newAlias newPage
	foreach alias [list $oldAlias $newAlias] {
	    fetch $cache $alias {*}[dict get $packages $alias]
	}
	foreach path [pagePaths $cache $pair] {
	    if {![file isfile $path]} {
		error "$name: no page $path"
	    }
	}
    }
    if {$fetchOnly} {
	return
    }

    if {$keep ne ""} {
	set dir $keep
	file mkdir $dir
    } else {
	set dir [file join $cache run-[pid]]
	file mkdir $dir
    }
    try {
	# The pairs, largest first, so that the longest runs start early.
	set bySize [lsort -integer -decreasing -index 1 [lmap pair $pairs {
	    lassign [pagePaths $cache $pair] oldPath newPath
	    list [lindex $pair 0] [expr {[file size $oldPath] + [file size $newPath]}]
	}]]
	set names [lmap entry $bySize {lindex $entry 0}]
	set outs [runAll $dir $jobs [lmap name $names {
	    list [info nameofexecutable] [file join $here heldout.tcl] -measure \
		$lib $cache $dir $name $tclFewest
	}]]
	set measured [dict create]
	foreach name $names out $outs {
	    dict set measured $name [string trim $out]
	}
	# The times one pair at a time, with no other job running beside:
	# markup suffers more than compare from the neighbours' load.
	set times [runAll $dir 1 [lmap name $names {
	    list [info nameofexecutable] [file join $here heldout.tcl] -time \
		$lib $cache $dir $name
	}]]
	foreach name $names time $times {
	    lassign $time compareUs markupUs
	    dict set measured $name compareUs $compareUs
	    dict set measured $name markupUs $markupUs
	}
	set figures [lmap pair $pairs {dict get $measured [lindex $pair 0]}]
	set measuredAt [clock milliseconds]
	set found [validateAll $dir $names $jobs]
	set validatedAt [clock milliseconds]
	set trees [treesAll $dir $names $jobs]
	set doneAt [clock milliseconds]
	puts [report $figures $found $trees]
	puts "\n[llength $pairs] pairs, $jobs jobs: measured and timed in\
	    [format %.0f [expr {($measuredAt - $started) / 1000.0}]] s,\
	    checked in [format %.0f [expr {($validatedAt - $measuredAt) / 1000.0}]] s,\
	    browsed in [format %.0f [expr {($doneAt - $validatedAt) / 1000.0}]] s"
    } finally {
	if {$keep eq ""} {
	    file delete -force $dir
	} else {
	    puts stderr "pages kept in $dir"
	}
    }
}

if {[info exists argv0] && [file normalize $argv0] eq [file normalize [info script]]} {
    ::heldout::main $argv
}
