/*
 * host.cpp --
 *
 *	A plain Tcl shell, built with the same instrumentation as the library
 *	under test, so that a sanitizer runtime is part of the process that
 *	loads it. Runs the test suite like tclsh does.
 */

#include <tcl.h>

namespace {

int
AppInit(
    Tcl_Interp *interp)
{
    return Tcl_Init(interp);
}

} // namespace

int
main(
    int argc,
    char **argv)
{
    Tcl_Main(argc, argv, AppInit);
    return 0;
}
