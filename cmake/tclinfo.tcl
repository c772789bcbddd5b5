# Read by cmake/tcl.cmake from a tclsh's standard input: the version of
# that Tcl, its library directory and its directory of programs, as a CMake list.
puts [join [list [info tclversion] [tcl::pkgconfig get libdir,runtime] \
    [tcl::pkgconfig get bindir,runtime]] ";"]
exit 0
