# reference.tcl --
#
#	A plain reference model of the tagdelta command in pure Tcl, written
#	as directly as the algorithm can be stated, without any cleverness:
#	it is slow, and meant to be.
#	The differential test (differential.test) checks the extension against
#	it.
#
#	Public procedures, returning what the subcommands must return:
#	    ref::tolist s
#	    ref::getmatchingblocks a b
#	    ref::getopcodes a b
#	    ref::compare s1 s2 ?-changesonly?
#	For the model's own checks:
#	    ref::chainB b		builds the index into ref::b2j, ref::popular
#	    ref::findLongestMatch a b alo ahi blo bhi   -> {besti bestj bestsize}
#
#	Token identity is byte identity of the string forms. For the strings a
#	script can make (no NUL characters) that is Tcl string equality, which
#	is what the model uses.

namespace eval ::ref {
    # The index: b2j is a dict from token text to its list of
    # positions, popular a dict used as a set, cachedB the text indexed last
    # (the empty list of "no build yet" is told apart by hasCache).
    variable b2j [dict create]
    variable popular [dict create]
    variable cachedB ""
    variable hasCache 0
    # The block list under construction.
    variable matches {}
}

# Helper recursion reaches the length of the shorter list plus one; procs
# do not use the C stack (NRE), so only the interpreter's limit matters.
if {[interp recursionlimit {}] < 100000} {
    interp recursionlimit {} 100000
}

# ref::IsWhite --
#	Is the byte value c (0-255) a whitespace byte (0x09-0x0D, 0x20)?
proc ::ref::IsWhite {c} {
    return [expr {($c >= 0x09 && $c <= 0x0D) || $c == 0x20}]
}

# The UTF-8 of Tcl's string forms, lone surrogates included: Tcl 9's
# encodings refuse those unless asked for Tcl 8's behaviour.
set ::ref::Profile [expr {[package vsatisfies [package provide Tcl] 9-]
    ? {-profile tcl8} : {}}]

# ref::Bytes --
#	The UTF-8 bytes of string s, as a list of unsigned byte values.
proc ::ref::Bytes {s} {
    binary scan [encoding convertto {*}$::ref::Profile utf-8 $s] cu* values
    return $values
}

# ref::FromBytes --
#	The Tcl string whose UTF-8 bytes are the byte values in the list.
proc ::ref::FromBytes {values} {
    return [encoding convertfrom {*}$::ref::Profile utf-8 \
	[binary format cu* $values]]
}

#----------------------------------------------------------------------
# Token splitter
#----------------------------------------------------------------------

# ref::tolist --
#	Splits s byte by byte into tokens, with two modes and no look-ahead.
proc ::ref::tolist {s} {
    set out {}
    set cur {}			;# byte values of the token being built
    set modeTag 0
    foreach c [Bytes $s] {
	if {$modeTag} {
	    if {$c == 0x3E} {			;# ">"
		lappend cur $c
		lappend out [FromBytes $cur]
		set cur {}
		set modeTag 0
	    } else {
		lappend cur $c
	    }
	} else {
	    if {$c == 0x3C} {			;# "<"
		if {[llength $cur] > 0} {
		    lappend out [FromBytes $cur]
		}
		set cur [list $c]
		set modeTag 1
	    } elseif {[IsWhite $c]} {
		lappend cur $c
		lappend out [FromBytes $cur]
		set cur {}
	    } else {
		lappend cur $c
	    }
	}
    }
    if {[llength $cur] > 0} {
	lappend out [FromBytes $cur]
    }
    return $out
}

#----------------------------------------------------------------------
# Second-sequence index
#----------------------------------------------------------------------

# ref::chainB --
#	Builds the index of b, unless b's text is the text indexed last.
proc ::ref::chainB {b} {
    variable b2j
    variable popular
    variable cachedB
    variable hasCache
    # 1. Cache test.
    if {$hasCache && $cachedB eq $b} {
	return
    }
    # 2. to 4. Replace the cached text, empty both tables.
    set cachedB $b
    set hasCache 1
    set popular [dict create]
    set b2j [dict create]
    # 5. The length (the callers have checked that b is a list).
    set n [llength $b]
    # 6. One pass over b.
    for {set i 0} {$i < $n} {incr i} {
	set t [lindex $b $i]
	if {![dict exists $b2j $t]} {
	    dict set b2j $t [list $i]
	} else {
	    set m [llength [dict get $b2j $t]]
	    if {$n > 199 && 100 * $m > $n} {
		dict set popular $t {}
		dict unset b2j $t
		# Position i is not recorded anywhere.
	    } else {
		dict lappend b2j $t $i
	    }
	}
    }
    # 7. Final purge.
    foreach t [dict keys $popular] {
	if {[dict exists $b2j $t]} {
	    dict unset b2j $t
	}
    }
    return
}

#----------------------------------------------------------------------
# Longest matching run
#----------------------------------------------------------------------

# ref::findLongestMatch --
#	The longest run of a[alo,ahi) and b[blo,bhi), with the tie-break of
#	the strict test and the two extension passes. Returns {i j k}.
proc ::ref::findLongestMatch {a b alo ahi blo bhi} {
    variable b2j
    set j2len [dict create]
    chainB $b
    set besti $alo
    set bestj $blo
    set bestsize 0
    for {set i $alo} {$i < $ahi} {incr i} {
	set newj2len [dict create]
	set t [lindex $a $i]
	if {[dict exists $b2j $t]} {
	    foreach j [dict get $b2j $t] {
		if {$j < $blo} {
		    continue
		}
		if {$j >= $bhi} {
		    break
		}
		set jm1 [expr {$j - 1}]
		if {[dict exists $j2len $jm1]} {
		    set k [expr {[dict get $j2len $jm1] + 1}]
		} else {
		    set k 1
		}
		dict set newj2len $j $k
		if {$k > $bestsize} {
		    set besti [expr {$i - $k + 1}]
		    set bestj [expr {$j - $k + 1}]
		    set bestsize $k
		}
	    }
	}
	set j2len $newj2len
    }
    # 5. Backward extension.
    while {$besti > $alo && $bestj > $blo} {
	if {[lindex $a [expr {$besti - 1}]] ne [lindex $b [expr {$bestj - 1}]]} {
	    break
	}
	incr besti -1
	incr bestj -1
	incr bestsize
    }
    # 6. Forward extension.
    while {$besti + $bestsize < $ahi && $bestj + $bestsize < $bhi} {
	if {[lindex $a [expr {$besti + $bestsize}]] ne
		[lindex $b [expr {$bestj + $bestsize}]]} {
	    break
	}
	incr bestsize
    }
    return [list $besti $bestj $bestsize]
}

#----------------------------------------------------------------------
# Matching blocks
#----------------------------------------------------------------------

# ref::Helper --
#	Appends to matches the blocks of a[alo,ahi) and b[blo,bhi): left
#	part, run, right part.
proc ::ref::Helper {a b alo ahi blo bhi} {
    variable matches
    lassign [findLongestMatch $a $b $alo $ahi $blo $bhi] i j k
    if {$k == 0} {
	return
    }
    if {$alo < $i && $blo < $j} {
	Helper $a $b $alo $i $blo $j
    }
    lappend matches [list $i $j $k]
    if {$i + $k < $ahi && $j + $k < $bhi} {
	Helper $a $b [expr {$i + $k}] $ahi [expr {$j + $k}] $bhi
    }
    return
}

# ref::getmatchingblocks --
#	The block list of a and b, closed by the sentinel block.
proc ::ref::getmatchingblocks {a b} {
    variable matches
    set lena [llength $a]
    set lenb [llength $b]
    set matches {}
    Helper $a $b 0 $lena 0 $lenb
    lappend matches [list $lena $lenb 0]
    return $matches
}

#----------------------------------------------------------------------
# Edit operations
#----------------------------------------------------------------------

# ref::getopcodes --
#	The opcodes that turn a into b, from the gaps and the blocks.
proc ::ref::getopcodes {a b} {
    return [OpcodesOfBlocks [getmatchingblocks $a $b]]
}

# ref::OpcodesOfBlocks --
#	The opcode list made from a block list.
proc ::ref::OpcodesOfBlocks {blocks} {
    set i 0
    set j 0
    set answer {}
    foreach block $blocks {
	lassign $block ai bj size
	if {$i < $ai && $j < $bj} {
	    set tag replace
	} elseif {$i < $ai} {
	    set tag delete
	} elseif {$j < $bj} {
	    set tag insert
	} else {
	    set tag ""
	}
	if {$tag ne ""} {
	    lappend answer [list $tag $i $ai $j $bj]
	}
	set i [expr {$ai + $size}]
	set j [expr {$bj + $size}]
	if {$size != 0} {
	    lappend answer [list equal $ai $i $bj $j]
	}
    }
    return $answer
}

#----------------------------------------------------------------------
# Marked run output
#----------------------------------------------------------------------

# ref::IsTag --
#	1 if token s is one of the structural tags, else 0 (byte tests).
proc ::ref::IsTag {s} {
    set bytes [Bytes $s]
    set len [llength $bytes]
    if {$len <= 2 || [lindex $bytes 0] != 0x3C || [lindex $bytes end] != 0x3E} {
	return 0
    }
    foreach entry {<p> <ul> <li> <ol> <a> </a> </ul> </ol> <b> </b> <em> </em>} {
	if {$bytes eq [Bytes $entry]} {
	    return 1
	}
    }
    foreach entry {{<p } {<a }} {
	if {[lrange $bytes 0 2] eq [Bytes $entry]} {
	    return 1
	}
    }
    return 0
}

# ref::EmptyTrimmed --
#	1 if token s is empty or holds whitespace bytes only, else 0.
proc ::ref::EmptyTrimmed {s} {
    foreach c [Bytes $s] {
	if {![IsWhite $c]} {
	    return 0
	}
    }
    return 1
}

# ref::TaggedOutput --
#	Returns the marked run of list from start to end (inclusive).
proc ::ref::TaggedOutput {list start end starttag endtag} {
    set out ""
    set intag 0
    for {set idx $start} {$idx <= $end} {incr idx} {
	if {$idx < 0 || $idx >= [llength $list]} {
	    continue
	}
	set t [lindex $list $idx]
	if {[IsTag $t]} {
	    if {$intag} {
		append out $endtag
		set intag 0
	    }
	    append out $t
	} else {
	    if {!$intag && ![EmptyTrimmed $t]} {
		append out $starttag
		set intag 1
	    }
	    append out $t
	}
    }
    if {$intag} {
	append out $endtag
    }
    return $out
}

#----------------------------------------------------------------------
# Comparison driver
#----------------------------------------------------------------------

# ref::compare --
#	The marked-up comparison of s1 (old) and s2 (new).
proc ::ref::compare {s1 s2 args} {
    if {$args eq {}} {
	set changesOnly 0
    } elseif {$args eq {-changesonly}} {
	set changesOnly 1
    } else {
	return -code error "wrong # args: should be \"ref::compare s1 s2 ?-changesonly?\""
    }
    set a [tolist $s1]
    set b [tolist $s2]
    set out ""
    foreach op [getopcodes $a $b] {
	lassign $op tag i1 i2 j1 j2
	switch -exact -- $tag {
	    replace {
		append out [TaggedOutput $a $i1 [expr {$i2 - 1}] <del> </del>]
		append out [TaggedOutput $b $j1 [expr {$j2 - 1}] <ins> </ins>]
	    }
	    delete {
		append out [TaggedOutput $a $i1 [expr {$i2 - 1}] <del> </del>]
	    }
	    insert {
		append out [TaggedOutput $b $j1 [expr {$j2 - 1}] <ins> </ins>]
	    }
	    equal {
		if {$changesOnly} {
		    append out " ... "
		} else {
		    for {set j $j1} {$j < $j2} {incr j} {
			append out [lindex $b $j]
		    }
		}
	    }
	}
    }
    return $out
}
