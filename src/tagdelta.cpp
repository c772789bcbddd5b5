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
 * The interpreter's workspace is kept between commands only while it holds
 * at most this much: enough for texts of a few hundred KB a side.
 */
const size_t kWorkspaceKept = 16u << 20;

/* Name of the workspace among the interpreter's associated data. */
const char kWorkspaceKey[] = "tagdelta workspace";

void
DeleteWorkspace(
    ClientData clientData,
    Tcl_Interp *)
{
    delete static_cast<Workspace *>(clientData);
}

/* The memory that a workspace holds, in bytes. */
size_t
WorkspaceBytes(
    const Workspace *ws)
{
    return (ws->a.capacity() + ws->b.capacity()) * sizeof(TokenText)
	    + RunBytes(ws->run.get()) + ws->blocks.capacity() * sizeof(Block)
	    + ws->opcodes.capacity() * sizeof(Opcode)
	    + ws->items.capacity() * sizeof(Tcl_Obj *);
}

/*
 * Gives the workspace of the interpreter back when it holds more than it
 * may keep (or after a command was cut short, when its contents are of no
 * further use).
 */
void
TrimWorkspace(
    Tcl_Interp *interp,
    bool always)
{
    Workspace *ws = static_cast<Workspace *>(
	    Tcl_GetAssocData(interp, kWorkspaceKey, nullptr));
    if (ws != nullptr && (always || WorkspaceBytes(ws) > kWorkspaceKept)) {
	/* Emptied rather than deleted, so that the workspace is freed
	 * here exactly once, whether or not deleting an association would
	 * call its delete procedure. */
	Tcl_SetAssocData(interp, kWorkspaceKey, nullptr, nullptr);
	delete ws;
    }
}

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
    if (std::strcmp(cmd, "markup") == 0) {
	if (objc == 5
		&& std::strcmp(Tcl_GetString(objv[4]), "-changesonly") == 0) {
	    return HtmlMarkup(info, objv[2], objv[3], 1);
	}
	if (objc == 4) {
	    return HtmlMarkup(info, objv[2], objv[3], 0);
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
	int code = Dispatch(info, interp, objc, objv);
	TrimWorkspace(interp, false);
	return code;
    } catch (const std::bad_alloc &) {
	TrimWorkspace(interp, true);
	Tcl_SetResult(interp, const_cast<char *>("not enough memory"),
		TCL_STATIC);
    } catch (...) {
	TrimWorkspace(interp, true);
	Tcl_SetResult(interp, const_cast<char *>("internal error"),
		TCL_STATIC);
    }
    return TCL_ERROR;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * GetWorkspace --
 *
 *	The workspace of the interpreter, made on first use. It belongs to
 *	the interpreter and goes with it.
 *
 *----------------------------------------------------------------------
 */

Workspace *
GetWorkspace(
    Tcl_Interp *interp)
{
    Workspace *ws = static_cast<Workspace *>(
	    Tcl_GetAssocData(interp, kWorkspaceKey, nullptr));
    if (ws == nullptr) {
	ws = new Workspace();
	Tcl_SetAssocData(interp, kWorkspaceKey, DeleteWorkspace, ws);
    }
    return ws;
}

/*
 *----------------------------------------------------------------------
 *
 * TrimRun --
 *
 *	Gives the memory of a finished run back at once when the workspace
 *	is too large to be kept anyway, so that the result of the command is
 *	not made while the run still holds it.
 *
 *----------------------------------------------------------------------
 */

void
TrimRun(
    Workspace *ws)
{
    if (WorkspaceBytes(ws) > kWorkspaceKept) {
	ws->run.reset();
    }
}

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
