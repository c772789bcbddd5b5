/*
 * tagdelta.cpp --
 *
 *	Entry point of the extension, its per-interpreter record and the
 *	dispatch of the "tagdelta" command to the operations.
 */

#include "tagdelta.h"

#include <cstring>
#include <new>

namespace {

/*
 *----------------------------------------------------------------------
 *
 * DeleteInfo --
 *
 *	Delete procedure of the "tagdelta" command: frees the record, the
 *	index in its two tables and the cached text. Runs when the command
 *	goes away (interpreter deletion, rename to {}, a later load that
 *	replaces the command).
 *
 *	"matches" is left alone: it may point at a block list that the
 *	interpreter result owned and has already freed.
 *
 *----------------------------------------------------------------------
 */

void
DeleteInfo(
    ClientData clientData)
{
    TagDeltaInfo *info = static_cast<TagDeltaInfo *>(clientData);

    ReleaseIndex(info);
    Tcl_DeleteHashTable(info->b2j);
    Tcl_DeleteHashTable(info->popular);
    Tcl_Free(reinterpret_cast<char *>(info->b2j));
    Tcl_Free(reinterpret_cast<char *>(info->popular));
    if (info->cached_b != nullptr) {
	Tcl_Free(info->cached_b);
    }
    Tcl_Free(reinterpret_cast<char *>(info));
}

/*
 *----------------------------------------------------------------------
 *
 * Dispatch --
 *
 *	Checks the words of a "tagdelta" command and calls the operation
 *	that its subcommand names.
 *
 * Results:
 *	The operation's status, or TCL_ERROR after a usage error.
 *
 *----------------------------------------------------------------------
 */

int
Dispatch(
    TagDeltaInfo *info,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc <= 1) {
	Tcl_WrongNumArgs(interp, 1, objv, "op ?args?");
	return TCL_ERROR;
    }
    const char *cmd = Tcl_GetStringFromObj(objv[1], nullptr);

    if (std::strcmp(cmd, "compare") == 0) {
	if (objc == 5
		&& std::strcmp(Tcl_GetString(objv[4]), "-changesonly") == 0) {
	    return HtmlCompare(info, objv[2], objv[3], 1);
	}
	if (objc == 4) {
	    return HtmlCompare(info, objv[2], objv[3], 0);
	}
	Tcl_WrongNumArgs(interp, 2, objv, "s1 s2 ?-changesonly?");
	return TCL_ERROR;
    }
    if (std::strcmp(cmd, "getmatchingblocks") == 0) {
	if (objc == 4) {
	    return GetMatchingBlocks(info, objv[2], objv[3]);
	}
	Tcl_WrongNumArgs(interp, 2, objv, "a b");
	return TCL_ERROR;
    }
    if (std::strcmp(cmd, "tolist") == 0) {
	if (objc == 3) {
	    /*
	     * The string form is read with its length: a raw NUL byte in it
	     * is an ordinary byte of a token, not the end of the text.
	     */
	    Tcl_Size length;
	    const char *s = Tcl_GetStringFromObj(objv[2], &length);
	    return ToList(info, s, length);
	}
	Tcl_WrongNumArgs(interp, 2, objv, "s");
	return TCL_ERROR;
    }
    if (std::strcmp(cmd, "getopcodes") == 0) {
	if (objc == 4) {
	    return GetOpcodes(info, objv[2], objv[3]);
	}
	Tcl_WrongNumArgs(interp, 2, objv, "a b");
	return TCL_ERROR;
    }
    Tcl_SetResult(interp, const_cast<char *>("bad option"), TCL_STATIC);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * TagdeltaObjCmd --
 *
 *	The "tagdelta" command. No C++ exception leaves it: running out of
 *	memory in the matcher's working arrays becomes a Tcl error.
 *
 *----------------------------------------------------------------------
 */

int
TagdeltaObjCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    TagDeltaInfo *info = static_cast<TagDeltaInfo *>(clientData);
    try {
	return Dispatch(info, interp, objc, objv);
    } catch (const std::bad_alloc &) {
	Tcl_SetResult(interp, const_cast<char *>("not enough memory"),
		TCL_STATIC);
    } catch (...) {
	Tcl_SetResult(interp, const_cast<char *>("internal error"),
		TCL_STATIC);
    }
    return TCL_ERROR;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * Tagdelta_Init --
 *
 *	Called by "load": binds the library to the interpreter's Tcl through
 *	the stubs table, creates the interpreter's record and registers the
 *	"tagdelta" command.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR when the stubs table cannot be set up (the
 *	message of Tcl_InitStubs is left in the interpreter result).
 *
 *----------------------------------------------------------------------
 */

extern "C" __attribute__((visibility("default"))) int
Tagdelta_Init(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.3", 0) == nullptr) {
	return TCL_ERROR;
    }
    TagDeltaInfo *info = reinterpret_cast<TagDeltaInfo *>(
	    Tcl_Alloc(sizeof(TagDeltaInfo)));
    info->interp = interp;
    info->matches = Tcl_NewListObj(0, nullptr);
    info->b2j = reinterpret_cast<Tcl_HashTable *>(
	    Tcl_Alloc(sizeof(Tcl_HashTable)));
    Tcl_InitHashTable(info->b2j, TCL_STRING_KEYS);
    info->popular = reinterpret_cast<Tcl_HashTable *>(
	    Tcl_Alloc(sizeof(Tcl_HashTable)));
    info->cached_b = nullptr;
    Tcl_InitHashTable(info->popular, TCL_STRING_KEYS);

    Tcl_CreateObjCommand(interp, "tagdelta", TagdeltaObjCmd, info,
	    DeleteInfo);
    return TCL_OK;
}
