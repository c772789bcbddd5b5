# validate.tcl --
#
#	The Nu Html Checker (the pinned vnu-jar, run with Java) over the page
#	pairs of pagepairs.tcl. Each pair gives four pages, each its text in
#	the same minimal page:
#	    new      the new text
#	    compare  tagdelta compare OLD NEW
#	    markup   tagdelta markup OLD NEW
#	    changes  tagdelta markup OLD NEW -changesonly
#	All of them are checked in one run of the checker. A message's kind is
#	its type (and subType) with its text; a marked-up page must not bring
#	any kind more often than its new page does (validator.test).
#
#	Run as a script, it prints for each pair and in total the errors and
#	the warnings of the four pages, and how many messages the markup and
#	changes-only pages have beyond their new page:
#
#	    TAGDELTA_LIB=build/libtagdelta.so tclsh tests/validate.tcl
#
#	The pairs come from the cache of the library's build tree (see
#	::pagepairs::cacheDir); the pages are written to a temporary
#	directory, kept when the environment variable TAGDELTA_KEEP_PAGES is
#	set.

source [file join [file dirname [file normalize [info script]]] pagepairs.tcl]

namespace eval ::validate {
    variable here [file dirname [file normalize [info script]]]
    variable jar [file join $here web node_modules vnu-jar build dist vnu.jar]
    variable roles {new compare markup changes}
}

# The minimal page that every text is put in.
proc ::validate::page {body} {
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title></head><body>$body</body></html>"
}

# ::validate::writePages --
#
#	Writes the four pages of every pair into dir as NAME.ROLE.html.
#	Returns a list of {name role path}.

proc ::validate::writePages {dir pairs} {
    variable roles
    set pages {}
    foreach pair $pairs {
	lassign $pair name oldFile newFile
	set old [::pagepairs::readText $oldFile]
	set new [::pagepairs::readText $newFile]
	set texts [dict create new $new \
	    compare [tagdelta compare $old $new] \
	    markup [tagdelta markup $old $new] \
	    changes [tagdelta markup $old $new -changesonly]]
	foreach role $roles {
	    set path [file join $dir $name.$role.html]
	    ::pagepairs::writeText $path [page [dict get $texts $role]]
	    lappend pages [list $name $role $path]
	}
    }
    return $pages
}

# ::validate::check --
#
#	Runs the checker once over the pages (a list of {name role path}).
#	Returns a dict from name to role to a dict from message kind
#	("TYPE: TEXT") to how often it is reported. A message that is not
#	about a page's content (a file the checker could not read) is an
#	error.

proc ::validate::check {pages} {
    variable here
    variable jar
    set byPath {}
    set found {}
    foreach page $pages {
	lassign $page name role path
	dict set byPath [file normalize $path] [list $name $role]
	dict set found $name $role {}
    }
    set lines [exec java -jar $jar --format json --stdout --exit-zero-always \
	{*}[lmap page $pages {lindex $page 2}] \
	| node [file join $here web vnu-messages.mjs]]
    return [tally $lines $byPath $found]
}

# ::validate::tally --
#
#	Adds the checker's message lines (PATH, TYPE and TEXT parted by
#	tabs) to found, a dict from name to role to a dict from message kind
#	to count, for the pages byPath names (a dict from the normalized
#	path to {name role}); returns found. A message about no page of
#	byPath, or about no page's content, is an error.

proc ::validate::tally {lines byPath found} {
    foreach line [split $lines \n] {
	if {$line eq ""} {
	    continue
	}
	lassign [split $line \t] path type text
	if {$type eq "non-document-error" || ![dict exists $byPath $path]} {
	    error "the checker could not check a page: $line"
	}
	lassign [dict get $byPath $path] name role
	dict update found $name pair {
	    dict update pair $role kinds {
		dict incr kinds "$type: $text"
	    }
	}
    }
    return $found
}

# ::validate::count --
#
#	How many messages of a page's kinds are errors, and how many are
#	warnings.

proc ::validate::count {kinds} {
    set errors 0
    set warnings 0
    dict for {kind n} $kinds {
	if {[string match error* $kind]} {
	    incr errors $n
	} elseif {[string match info/warning* $kind]} {
	    incr warnings $n
	}
    }
    return [list $errors $warnings]
}

# ::validate::added --
#
#	The kinds of messages that a page has more often than the new page,
#	each as "N more: KIND".

proc ::validate::added {kinds newKinds} {
    set more {}
    dict for {kind n} $kinds {
	set before [expr {[dict exists $newKinds $kind]
	    ? [dict get $newKinds $kind] : 0}]
	if {$n > $before} {
	    lappend more "[expr {$n - $before}] more: $kind"
	}
    }
    return $more
}

# The sum of the counts of "N more: KIND" entries.
proc ::validate::addedCount {more} {
    set sum 0
    foreach entry $more {
	incr sum [lindex [split $entry] 0]
    }
    return $sum
}

# ::validate::report --
#
#	The table that the script prints: per pair and in total, errors and
#	warnings (E/W) of the four pages, and the messages that the markup
#	and changes-only pages add beyond the new page.

proc ::validate::report {found} {
    variable roles
    set lines {}
    set header [format "%-32s %11s %11s %11s %11s %7s %7s" pair new compare \
	markup changes added added]
    lappend lines $header [format "%-32s %11s %11s %11s %11s %7s %7s" "" \
	E/W E/W E/W E/W markup changes]
    set totals [dict create]
    dict for {name pair} $found {
	set cells {}
	foreach role $roles {
	    lassign [count [dict get $pair $role]] e w
	    dict incr totals $role-e $e
	    dict incr totals $role-w $w
	    lappend cells $e/$w
	}
	set newKinds [dict get $pair new]
	set addM [addedCount [added [dict get $pair markup] $newKinds]]
	set addC [addedCount [added [dict get $pair changes] $newKinds]]
	dict incr totals added-markup $addM
	dict incr totals added-changes $addC
	lappend lines [format "%-32s %11s %11s %11s %11s %7d %7d" $name \
	    {*}$cells $addM $addC]
    }
    set cells {}
    foreach role $roles {
	lappend cells [dict get $totals $role-e]/[dict get $totals $role-w]
    }
    lappend lines [format "%-32s %11s %11s %11s %11s %7d %7d" \
	"total ([dict size $found] pairs)" {*}$cells \
	[dict get $totals added-markup] [dict get $totals added-changes]]
    return [join $lines \n]
}

if {[info exists argv0] && [file normalize $argv0] eq [file normalize [info script]]} {
    if {[llength $argv] != 0} {
	puts stderr "usage: TAGDELTA_LIB=LIBRARY tclsh validate.tcl"
	exit 2
    }
    set library [expr {[info exists ::env(TAGDELTA_LIB)] ? $::env(TAGDELTA_LIB)
	: [file join $::validate::here .. build libtagdelta.so]}]
    load [file normalize $library] Tagdelta
    lassign [::pagepairs::make [::pagepairs::cacheDir $library]] pairs missing
    foreach reason $missing {
	puts stderr "missing: $reason"
    }
    set dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR)
	: "/tmp"}] tagdelta-validate-[pid]]
    file mkdir $dir
    try {
	puts [::validate::report [::validate::check [::validate::writePages $dir $pairs]]]
    } finally {
	if {[info exists ::env(TAGDELTA_KEEP_PAGES)]} {
	    puts stderr "pages kept in $dir"
	} else {
	    file delete -force $dir
	}
    }
}
