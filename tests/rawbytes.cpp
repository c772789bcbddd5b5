/*
 * rawbytes.cpp --
 *
 *	A test extension that hands scripts values with any bytes at all in
 *	their string form, as C code can make them and give them to
 *	tagdelta: raw NUL bytes and invalid UTF-8. Tcl 8.6 scripts can make
 *	such values themselves (through the identity encoding); Tcl 9 has no
 *	such encoding, and its own strings are always well-formed, so under
 *	Tcl 9 the tests get these values from here.
 *
 *	    rawstring BYTES     a string whose string form is exactly the
 *	                        bytes of the byte array BYTES
 *	    stringbytes VALUE   the bytes of the string form of VALUE, as a
 *	                        byte array
 */

#include <tcl.h>

namespace {

int
RawStringObjCmd(
    void *,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "bytes");
	return TCL_ERROR;
    }
#if TCL_MAJOR_VERSION < 9
    int length;
    unsigned char *bytes = Tcl_GetByteArrayFromObj(objv[1], &length);
#else
    Tcl_Size length;
    unsigned char *bytes = Tcl_GetBytesFromObj(interp, objv[1], &length);
    if (bytes == nullptr) {
	return TCL_ERROR;
    }
#endif
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
	    reinterpret_cast<const char *>(bytes), length));
    return TCL_OK;
}

int
StringBytesObjCmd(
    void *,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "value");
	return TCL_ERROR;
    }
#if TCL_MAJOR_VERSION < 9
    int length;
#else
    Tcl_Size length;
#endif
    const char *bytes = Tcl_GetStringFromObj(objv[1], &length);
    Tcl_SetObjResult(interp, Tcl_NewByteArrayObj(
	    reinterpret_cast<const unsigned char *>(bytes), length));
    return TCL_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
Rawbytes_Init(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "rawstring", RawStringObjCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "stringbytes", StringBytesObjCmd, nullptr,
	    nullptr);
    return TCL_OK;
}
