# pagepairs.tcl --
#
#	The page pairs that the markup tests run on: old and new versions of
#	real HTML pages, made from text that the tests fetch or find
#	installed, never from text kept in this repository.
#
#	- The main content (<div class="body" role="main">) of pages of
#	  Python's HTML manual from Debian's python3.11-doc, each with a
#	  seeded set of structural edits: paragraphs split, merged, added and
#	  removed, list items and table rows added and removed, links and
#	  attributes changed, words made bold or plain, lines of code blocks
#	  changed, added and removed, sections moved, words replaced.
#	- READMEs of npm packages at two releases (tests/web/readmes.txt),
#	  fetched with "npm pack" and rendered to HTML by the pinned marked
#	  (tests/web/render-md.mjs).
#
#	The pairs are written to a cache directory as NAME.old.html and
#	NAME.new.html (UTF-8), next to a stamp that says from what they were
#	made; a pair is made again only when its stamp no longer matches.
#	Run as a script, it makes the pairs in the directory given and lists
#	them:
#
#	    tclsh tests/pagepairs.tcl DIR
#
#	Sourced, it defines ::pagepairs::make DIR, which returns
#	{pairs missing}: the pairs, each {name oldFile newFile}, and a list of
#	the sources that could not be had, each with the reason.

source -encoding utf-8 [file join [file dirname [file normalize [info script]]] wellformed.tcl]

namespace eval ::pagepairs {
    variable here [file dirname [file normalize [info script]]]
    variable docRoot /usr/share/doc/python3.11/html

    # The manual pages, each with tables, lists or code blocks.
    variable docPages {
	library/struct library/time library/string library/json
	library/difflib library/statistics library/hashlib library/warnings
	library/urllib.parse library/array library/collections.abc
	library/concurrent.futures library/profile library/glob
	library/heapq library/bisect library/textwrap library/timeit
	library/html.parser library/csv reference/lexical_analysis
	howto/curses howto/logging howto/sorting tutorial/introduction
	tutorial/datastructures tutorial/controlflow tutorial/errors
	tutorial/inputoutput
    }

    # Words that the edits put into the pages.
    variable vocabulary {
	value buffer returns default optional instance quickly module
	string handler record object format number sequence result call
	iterator section example never always first
    }

    # A change of any of these files makes every pair again.
    variable generatorFiles {pagepairs.tcl wellformed.tcl web/render-md.mjs
	web/readmes.txt web/package-lock.json}
}

#----------------------------------------------------------------------
# Files and the random sequence
#----------------------------------------------------------------------

proc ::pagepairs::readText {path} {
    set chan [open $path r]
    fconfigure $chan -encoding utf-8 -translation lf -eofchar {}
    set data [read $chan]
    close $chan
    return $data
}

proc ::pagepairs::writeText {path data} {
    set chan [open $path.tmp w]
    fconfigure $chan -encoding utf-8 -translation lf
    puts -nonewline $chan $data
    close $chan
    file rename -force $path.tmp $path
}

# The checksum of everything a pair is made from, as the stamp's text.
proc ::pagepairs::stamp {args} {
    variable here
    variable generatorFiles
    set parts {}
    foreach name $generatorFiles {
	set path [file join $here $name]
	lappend parts [expr {[file isfile $path]
	    ? [zlib crc32 [encoding convertto utf-8 [readText $path]]] : 0}]
    }
    foreach part $args {
	lappend parts [zlib crc32 [encoding convertto utf-8 $part]]
    }
    return [join $parts -]
}

proc ::pagepairs::fresh {dir name stampText} {
    set base [file join $dir $name]
    expr {[file isfile $base.old.html] && [file isfile $base.new.html]
	&& [file isfile $base.stamp] && [readText $base.stamp] eq $stampText}
}

proc ::pagepairs::store {dir name old new stampText} {
    set base [file join $dir $name]
    writeText $base.old.html $old
    writeText $base.new.html $new
    writeText $base.stamp $stampText
}

# A 64-bit linear congruential sequence, so that the edits of a page are
# the same on every machine and every Tcl.
proc ::pagepairs::seed {value} {
    variable state [expr {($value * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF}]
}

# A whole number from 0 to n-1.
proc ::pagepairs::random {n} {
    variable state
    set state [expr {($state * 6364136223846793005 + 1442695040888963407)
	& 0xFFFFFFFFFFFFFFFF}]
    return [expr {($state >> 33) % $n}]
}

proc ::pagepairs::pick {list} {
    lindex $list [random [llength $list]]
}

proc ::pagepairs::shuffled {list} {
    for {set i [expr {[llength $list] - 1}]} {$i > 0} {incr i -1} {
	set j [random [expr {$i + 1}]]
	set swap [lindex $list $i]
	lset list $i [lindex $list $j]
	lset list $j $swap
    }
    return $list
}

#----------------------------------------------------------------------
# The structure of a page
#----------------------------------------------------------------------

# ::pagepairs::elements --
#
#	The elements of a lexed page whose tags match up: a list of
#	{name from to innerFrom innerTo parent depth} (offsets of the start
#	tag's "<", of the end after the end tag, of the content), parent
#	being the index of the enclosing element in the list or -1. Also
#	sets the array depthAt(item) in the caller to the depth of each text
#	item.

proc ::pagepairs::elements {items} {
    upvar 1 depthAt depthAt
    set elements {}
    set open {}			;# indices into elements
    set k -1
    foreach item $items {
	incr k
	lassign $item kind from to name selfClosing
	if {$kind eq "start" && !$selfClosing && $name ni $::wf::voidNames} {
	    set parent [expr {[llength $open] ? [lindex $open end] : -1}]
	    lappend open [llength $elements]
	    lappend elements [list $name $from {} $to {} $parent [llength $open]]
	} elseif {$kind eq "end"} {
	    for {set d [expr {[llength $open] - 1}]} {$d >= 0} {incr d -1} {
		set e [lindex $open $d]
		if {[lindex $elements $e 0] eq $name} {
		    lset elements $e 2 $to
		    lset elements $e 4 $from
		    set open [lrange $open 0 $d-1]
		    break
		}
	    }
	} elseif {$kind eq "text"} {
	    set depthAt($k) [llength $open]
	}
    }
    # Drop the elements that were never closed.
    lmap element $elements {
	if {[lindex $element 2] eq ""} {
	    lset element 2 -1
	}
	set element
    }
}

# The main content of a page of the manual: the element
# <div class="body" role="main"> with everything in it.
proc ::pagepairs::mainContent {page} {
    set at [string first {<div class="body" role="main">} $page]
    if {$at < 0} {
	return ""
    }
    set depth 0
    foreach item [::wf::lex [string range $page $at end]] {
	lassign $item kind from to name
	if {$name ne "div"} {
	    continue
	}
	if {$kind eq "start"} {
	    incr depth
	} elseif {$kind eq "end" && [incr depth -1] == 0} {
	    return [string range $page $at [expr {$at + $to - 1}]]
	}
    }
    return ""
}

#----------------------------------------------------------------------
# Edits
#
# Each edit procedure looks at the page through the variables text,
# items, elements and depthAt of its caller (editPage) and returns a list
# of changes {from to replacement}, or nothing when it finds no place.
#----------------------------------------------------------------------

# The elements of the given names that are closed, as indices.
proc ::pagepairs::named {names} {
    upvar 1 elements elements
    set found {}
    set e -1
    foreach element $elements {
	incr e
	if {[lindex $element 0] in $names && [lindex $element 2] >= 0} {
	    lappend found $e
	}
    }
    return $found
}

# The text items that stand directly inside element e (not in a child).
proc ::pagepairs::ownTexts {e} {
    upvar 1 elements elements items items depthAt depthAt
    lassign [lindex $elements $e] name from to innerFrom innerTo parent depth
    set found {}
    set k -1
    foreach item $items {
	incr k
	lassign $item kind itemFrom itemTo
	if {$itemFrom < $innerFrom} {
	    continue
	}
	if {$itemFrom >= $innerTo} {
	    break
	}
	if {$kind eq "text" && $depthAt($k) == $depth} {
	    lappend found $item
	}
    }
    return $found
}

# One text item that stands directly inside one of the elements with one of
# the names, both picked at random, as {kind from to}; empty if there is
# none.
proc ::pagepairs::pickOwnText {names} {
    upvar 1 elements elements items items depthAt depthAt
    set places [named $names]
    if {[llength $places] == 0} {
	return {}
    }
    set texts [ownTexts [pick $places]]
    if {[llength $texts] == 0} {
	return {}
    }
    return [pick $texts]
}

# A few words from the vocabulary.
proc ::pagepairs::words {count} {
    variable vocabulary
    set out {}
    for {set i 0} {$i < $count} {incr i} {
	lappend out [pick $vocabulary]
    }
    return [join $out " "]
}

# Replaces, adds or removes a word in a text item; the item's text and
# its offset are given.
proc ::pagepairs::wordEdit {chunk offset} {
    set runs [regexp -all -inline -indices {[A-Za-z]{3,}} $chunk]
    if {[llength $runs] == 0} {
	return {}
    }
    lassign [pick $runs] from last
    set from [expr {$offset + $from}]
    set to [expr {$offset + $last + 1}]
    switch [random 3] {
	0 {return [list [list $from $to [words 1]]]}
	1 {return [list [list $to $to " [words [expr {1 + [random 3]}]]"]]}
	2 {
	    # The word and the space after it, if there is one.
	    if {[string index $chunk [expr {$last + 1}]] eq " "} {
		incr to
	    }
	    return [list [list $from $to ""]]
	}
    }
}

proc ::pagepairs::editWords {} {
    upvar 1 text text elements elements items items depthAt depthAt
    set picked [pickOwnText {p li td dd h2 h3}]
    if {[llength $picked] == 0} {
	return {}
    }
    lassign $picked kind from to
    wordEdit [string range $text $from $to-1] $from
}

proc ::pagepairs::splitParagraph {} {
    upvar 1 text text elements elements items items depthAt depthAt
    foreach e [shuffled [named p]] {
	foreach item [ownTexts $e] {
	    lassign $item kind from to
	    set chunk [string range $text $from $to-1]
	    if {[regexp -indices {[a-z]\.\s+(?=[A-Z])} $chunk found]} {
		set at [expr {$from + [lindex $found 1] + 1}]
		return [list [list $at $at "</p>\n<p>"]]
	    }
	}
    }
    return {}
}

proc ::pagepairs::mergeParagraphs {} {
    upvar 1 text text elements elements
    set found [regexp -all -inline -indices {</p>\s*<p>} $text]
    if {[llength $found] == 0} {
	return {}
    }
    lassign [pick $found] from last
    return [list [list $from [expr {$last + 1}] " "]]
}

proc ::pagepairs::addParagraph {} {
    upvar 1 text text elements elements
    set places [named p]
    if {[llength $places] == 0} {
	return {}
    }
    set to [lindex $elements [pick $places] 2]
    set sentence "[string totitle [words [expr {4 + [random 8]}]]]."
    return [list [list $to $to "\n<p>$sentence</p>"]]
}

# Removes a whole element of one of the names, with the line break after it.
proc ::pagepairs::removeElement {names} {
    upvar 1 text text elements elements
    set places [named $names]
    if {[llength $places] == 0} {
	return {}
    }
    lassign [lindex $elements [pick $places]] name from to
    if {[string index $text $to] eq "\n"} {
	incr to
    }
    return [list [list $from $to ""]]
}

# Adds a copy of an element of one of the names after it, with a word of
# the copy changed.
proc ::pagepairs::copyElement {names} {
    upvar 1 text text elements elements items items depthAt depthAt
    set places [named $names]
    if {[llength $places] == 0} {
	return {}
    }
    set e [pick $places]
    lassign [lindex $elements $e] name from to
    set copy [string range $text $from $to-1]
    # Change a word of the copy where it is plain text.
    set changes {}
    foreach item [::wf::lex $copy] {
	lassign $item kind itemFrom itemTo
	if {$kind eq "text" && [regexp {[A-Za-z]{3}} [string range $copy $itemFrom $itemTo-1]]} {
	    set changes [wordEdit [string range $copy $itemFrom $itemTo-1] $itemFrom]
	    break
	}
    }
    foreach change [lsort -decreasing -integer -index 0 $changes] {
	lassign $change cFrom cTo replacement
	set copy [string replace $copy $cFrom $cTo-1 $replacement]
    }
    return [list [list $to $to "\n$copy"]]
}

proc ::pagepairs::changeLink {} {
    upvar 1 text text
    set found [regexp -all -inline -indices {<a [^>]*href="([^"]*)"} $text]
    if {[llength $found] == 0} {
	return {}
    }
    set k [random [expr {[llength $found] / 2}]]
    lassign [lindex $found [expr {2 * $k + 1}]] from last
    set target [string range $text $from $last]
    if {[string first # $target] >= 0} {
	set target [string range $target 0 [string first # $target]][words 1]
    } else {
	set target [words 1].html
    }
    return [list [list $from [expr {$last + 1}] $target]]
}

proc ::pagepairs::changeAttribute {} {
    upvar 1 text text
    set found [regexp -all -inline -indices { class="([^"]*)"} $text]
    if {[llength $found] == 0} {
	return {}
    }
    set k [random [expr {[llength $found] / 2}]]
    lassign [lindex $found [expr {2 * $k}]] from last
    lassign [lindex $found [expr {2 * $k + 1}]] valueFrom valueLast
    if {[random 2]} {
	# Another class.
	return [list [list $valueFrom [expr {$valueLast + 1}] [words 1]]]
    }
    # An attribute more.
    return [list [list [expr {$last + 1}] [expr {$last + 1}] " id=\"[words 1]-[random 100]\""]]
}

proc ::pagepairs::makeBold {} {
    upvar 1 text text elements elements items items depthAt depthAt
    set picked [pickOwnText {p li dd td}]
    if {[llength $picked] == 0} {
	return {}
    }
    lassign $picked kind from to
    set chunk [string range $text $from $to-1]
    set runs [regexp -all -inline -indices {[A-Za-z]+(?: [A-Za-z]+){0,2}} $chunk]
    if {[llength $runs] == 0} {
	return {}
    }
    lassign [pick $runs] runFrom runLast
    set tag [pick {strong b em}]
    return [list [list [expr {$from + $runFrom}] [expr {$from + $runFrom}] <$tag>] \
	[list [expr {$from + $runLast + 1}] [expr {$from + $runLast + 1}] </$tag>]]
}

proc ::pagepairs::makePlain {} {
    upvar 1 text text elements elements
    set places [named {strong em b code}]
    if {[llength $places] == 0} {
	return {}
    }
    lassign [lindex $elements [pick $places]] name from to innerFrom innerTo
    return [list [list $from $innerFrom ""] [list $innerTo $to ""]]
}

proc ::pagepairs::editCode {} {
    upvar 1 text text elements elements items items depthAt depthAt
    set places [named pre]
    if {[llength $places] == 0} {
	return {}
    }
    set e [pick $places]
    lassign [lindex $elements $e] name from to innerFrom innerTo
    # The line breaks that stand directly in the block, outside its spans.
    set breaks {}
    foreach item [ownTexts $e] {
	lassign $item kind itemFrom itemTo
	foreach found [regexp -all -inline -indices \n [string range $text $itemFrom $itemTo-1]] {
	    lappend breaks [expr {$itemFrom + [lindex $found 0]}]
	}
    }
    set how [random 3]
    if {$how == 0 && [llength $breaks] >= 2} {
	# A line removed.
	set k [random [expr {[llength $breaks] - 1}]]
	return [list [list [expr {[lindex $breaks $k] + 1}] [expr {[lindex $breaks $k+1] + 1}] ""]]
    }
    if {$how == 1 && [llength $breaks] >= 1} {
	# A line added.
	set at [expr {[pick $breaks] + 1}]
	set line "[words 1]_[words 1] = [pick {None True 0 42 {[]} {{}}}]\n"
	return [list [list $at $at $line]]
    }
    # A word of the code changed.
    set texts {}
    foreach item $items {
	lassign $item kind itemFrom itemTo
	if {$kind eq "text" && $itemFrom >= $innerFrom && $itemTo <= $innerTo
		&& [regexp {[A-Za-z]{3}} [string range $text $itemFrom $itemTo-1]]} {
	    lappend texts $item
	}
    }
    if {[llength $texts] == 0} {
	return {}
    }
    lassign [pick $texts] kind itemFrom itemTo
    wordEdit [string range $text $itemFrom $itemTo-1] $itemFrom
}

proc ::pagepairs::moveSection {} {
    upvar 1 text text elements elements
    set sections [named section]
    # Pairs of sections with the same parent.
    set pairs {}
    foreach a $sections {
	foreach b $sections {
	    if {$a < $b && [lindex $elements $a 5] == [lindex $elements $b 5]} {
		lappend pairs [list $a $b]
	    }
	}
    }
    if {[llength $pairs] == 0} {
	return {}
    }
    lassign [pick $pairs] a b
    lassign [lindex $elements $a] name aFrom aTo
    lassign [lindex $elements $b] name bFrom bTo
    set moved [string range $text $aFrom $aTo-1]
    # The earlier section goes after the later one.
    return [list [list $aFrom $aTo ""] [list $bTo $bTo "\n$moved"]]
}

# ::pagepairs::editPage --
#
#	The new version of a page: count edits picked with the random
#	sequence, none overlapping or touching another, applied together.

proc ::pagepairs::editPage {text count} {
    set items [::wf::lex $text]
    set elements [elements $items]
    set kinds {
	editWords editWords editWords splitParagraph mergeParagraphs
	addParagraph {removeElement p} {copyElement li} {removeElement li}
	{copyElement tr} {removeElement tr} changeLink changeAttribute
	makeBold makePlain editCode editCode moveSection {copyElement dt}
	{removeElement dd}
    }
    set taken {}
    set tries 0
    while {[llength $taken] < $count && [incr tries] < 20 * $count} {
	set changes [{*}[pick $kinds]]
	if {[llength $changes] == 0} {
	    continue
	}
	set clear 1
	foreach change $changes {
	    lassign $change from to
	    foreach other [concat {*}$taken] {
		lassign $other otherFrom otherTo
		if {$from <= $otherTo && $otherFrom <= $to} {
		    set clear 0
		}
	    }
	}
	if {$clear} {
	    lappend taken $changes
	}
    }
    # From the back, so that the offsets of the rest stay valid; of two
    # changes at one place, the one taken later goes first.
    set all [lsort -decreasing -integer -index 0 [concat {*}$taken]]
    foreach change $all {
	lassign $change from to replacement
	set text [string replace $text $from $to-1 $replacement]
    }
    return $text
}

#----------------------------------------------------------------------
# The sources
#----------------------------------------------------------------------

proc ::pagepairs::docPairs {dir} {
    variable docRoot
    variable docPages
    set pairs {}
    set missing {}
    set number 0
    foreach page $docPages {
	incr number
	set name doc-[string map {/ -} $page]
	set path [file join $docRoot $page.html]
	if {![file isfile $path]} {
	    lappend missing "$path: not installed (Debian package python3.11-doc)"
	    continue
	}
	set source [readText $path]
	set stampText [stamp $source]
	if {![fresh $dir $name $stampText]} {
	    set old [mainContent $source]
	    if {$old eq ""} {
		lappend missing "$path: no main content"
		continue
	    }
	    seed $number
	    set new [editPage $old [expr {8 + [random 8]}]]
	    store $dir $name $old $new $stampText
	}
	set base [file join $dir $name]
	lappend pairs [list $name $base.old.html $base.new.html]
    }
    return [list $pairs $missing]
}

# The README of an npm package at a version: fetched once into the cache
# with "npm pack", taken from the tarball and rendered by marked.
proc ::pagepairs::readme {dir package version} {
    variable here
    set cache [file join $dir npm]
    file mkdir $cache
    set tarball [file join $cache $package-$version.tgz]
    if {![file isfile $tarball]} {
	exec npm pack --silent --pack-destination $cache $package@$version \
	    2>@1
	if {![file isfile $tarball]} {
	    error "npm pack $package@$version made no $tarball"
	}
    }
    set names [split [exec tar -tzf $tarball] \n]
    set readme [lsearch -inline -regexp $names {(?i)^package/readme(\.md|\.markdown)?$}]
    if {$readme eq ""} {
	error "$package@$version has no README"
    }
    set markdown [file join $cache $package-$version.md]
    exec tar -xzOf $tarball $readme > $markdown
    set chan [open |[list node [file join $here web render-md.mjs] \
	$markdown 2>@stderr] r]
    fconfigure $chan -encoding utf-8 -translation lf
    set html [read $chan]
    close $chan
    return $html
}

proc ::pagepairs::readmePairs {dir} {
    variable here
    set pairs {}
    set missing {}
    set pins [readText [file join $here web readmes.txt]]
    if {![file isfile [file join $here web node_modules marked package.json]]} {
	lappend missing "marked: not installed (tools/setup-web)"
	return [list {} $missing]
    }
    foreach line [split $pins \n] {
	if {[regexp {^\s*(#|$)} $line]} {
	    continue
	}
	lassign $line package oldVersion newVersion
	set name npm-$package
	set stampText [stamp $line]
	if {![fresh $dir $name $stampText]} {
	    if {[catch {
		set old [readme $dir $package $oldVersion]
		set new [readme $dir $package $newVersion]
	    } err]} {
		lappend missing "$package $oldVersion $newVersion: $err"
		continue
	    }
	    store $dir $name $old $new $stampText
	}
	set base [file join $dir $name]
	lappend pairs [list $name $base.old.html $base.new.html]
    }
    return [list $pairs $missing]
}

# ::pagepairs::cacheDir --
#
#	Where the tests keep the pairs: the directory named by the environment
#	variable TAGDELTA_PAGES, or "pages" in the build tree of the library
#	under test.

proc ::pagepairs::cacheDir {library} {
    if {[info exists ::env(TAGDELTA_PAGES)] && $::env(TAGDELTA_PAGES) ne ""} {
	return [file normalize $::env(TAGDELTA_PAGES)]
    }
    return [file join [file dirname [file normalize $library]] pages]
}

# ::pagepairs::make --
#
#	Makes the pairs that are not in dir yet, or stale; returns
#	{pairs missing} (see the top of this file).

proc ::pagepairs::make {dir} {
    file mkdir $dir
    lassign [docPairs $dir] pairs missing
    lassign [readmePairs $dir] morePairs moreMissing
    return [list [concat $pairs $morePairs] [concat $missing $moreMissing]]
}

if {[info exists argv0] && [file normalize $argv0] eq [file normalize [info script]]} {
    if {[llength $argv] != 1} {
	puts stderr "usage: tclsh pagepairs.tcl DIR"
	exit 2
    }
    lassign [::pagepairs::make [lindex $argv 0]] pairs missing
    foreach pair $pairs {
	lassign $pair name old new
	puts [format "%-32s %8d %8d" $name [file size $old] [file size $new]]
    }
    foreach reason $missing {
	puts stderr "missing: $reason"
    }
    exit [expr {[llength $missing] > 0}]
}
