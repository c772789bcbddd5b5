# saferequire.tcl --
#
#	Requires the tagdelta package in two safe interpreters and prints
#	what each got: one made with the package directory on its access
#	path, one made with the defaults (whose access path is auto_path with
#	its subdirectories). A line each: the version, a comparison, the file
#	name of ::tagdelta::stylesheet, and the file name of the library that
#	the safe base loaded into it; "error: ..." when the require failed.
#	Tcl 9, whose safe interpreters by default keep their auto_path apart
#	from their access path, is given the same directories for both.
#
#	usage: tclsh saferequire.tcl PKGDIR

lassign $argv pkgDir
set path [list [info library] $pkgDir]
set options [list -accessPath $path]
if {![catch {::safe::setSyncMode} sync] && !$sync} {
    lappend options -autoPath $path
}
lappend auto_path [file dirname $pkgDir]
foreach how [list $options {}] {
    set safe [::safe::interpCreate {*}$how]
    if {[catch {
	set got [list [$safe eval {package require tagdelta}] \
	    [$safe eval {tagdelta compare a b}] \
	    [$safe eval {file tail $::tagdelta::stylesheet}] \
	    [file tail [lindex [lsearch -inline -index 1 [info loaded $safe] \
		Tagdelta] 0]]]
    } err]} {
	set got [list "error: $err"]
    }
    puts [join $got " "]
    ::safe::interpDelete $safe
}
