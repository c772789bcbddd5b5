/*
 * output.cpp --
 *
 *	The text of a result, made in two passes by the same procedure: the
 *	first counts its bytes, the second writes them into a string object
 *	of exactly that size. A result longer than a Tcl value can hold is
 *	refused before anything is written, and no result keeps a buffer
 *	larger than its text.
 */

#include "tagdelta.h"

/*
 *----------------------------------------------------------------------
 *
 * SetWrittenResult --
 *
 *	Makes the text that write produces the interpreter result.
 *
 * Results:
 *	TCL_OK; TCL_ERROR with the message tooLarge and the error code
 *	{TAGDELTA LIMIT result} if the text would be longer than kMaxBytes.
 *
 *----------------------------------------------------------------------
 */

int
SetWrittenResult(
    Tcl_Interp *interp,
    WriteProc *write,
    const void *clientData,
    const char *tooLarge)
{
    Output count = {nullptr, 0};
    write(&count, clientData);
    if (count.length > kMaxBytes) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(tooLarge, -1));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", "result", nullptr);
	return TCL_ERROR;
    }
    Tcl_Obj *result = Tcl_NewObj();
    if (count.length > 0) {
	Tcl_SetObjLength(result, static_cast<Tcl_Size>(count.length));
	Output text = {Tcl_GetString(result), 0};
	write(&text, clientData);
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}
