/*
 * tagdelta.cpp --
 *
 *	Entry points of the extension, the state of its command and the
 *	dispatch of the "tagdelta" command to the operations.
 *
 *	Everything the extension keeps lives in one allocation that the
 *	command owns: the record of the interpreter, with the index of the
 *	last second list, and the empty block list the record starts with.
 *	One delete procedure frees all of it when the command goes (deleted,
 *	renamed to {}, replaced by a later load, its interpreter deleted, or
 *	the library unloaded). Working memory lives only while a command
 *	runs (Workspace, workspace.cpp).
 */

#include "readable.h"
#include "keyedhash.h"

#include <new>

namespace {

/*
 * CommandState --
 *
 *	What the "tagdelta" command of one interpreter owns. The record comes
 *	first, so that a pointer to the state is a pointer to the record, and
 *	its layout is the record's own.
 */
struct CommandState {
    TagDeltaInfo info;		/* The record: the client data of the
				 * command and the first argument of every
				 * operation. */
    Tcl_Obj *initialMatches;	/* The empty list that info.matches starts
				 * with; held here (the record holds no
				 * reference) so that it is freed with the
				 * state. */
    Tcl_Command token;		/* The command, for unloading. */
};

/* The state of the command in its interpreter's associated data, so that
 * an unload finds the command whatever it has been renamed to. */
const char kStateKey[] = "tagdelta";

/*
 *----------------------------------------------------------------------
 *
 * DeleteCommand --
 *
 *	Delete procedure of the "tagdelta" command: frees the record, its
 *	index and the initial block list. Allocates nothing and cannot fail.
 *
 *	"matches" itself is left alone: after a matching-blocks run it points
 *	at a block list that the interpreter result owned and may have freed.
 *
 *----------------------------------------------------------------------
 */

void
DeleteCommand(
    ClientData clientData)
{
    CommandState *state = static_cast<CommandState *>(clientData);
    Tcl_Interp *interp = state->info.interp;
    if (Tcl_GetAssocData(interp, kStateKey, nullptr) == state) {
	Tcl_DeleteAssocData(interp, kStateKey);
    }
    DeleteIndex(&state->info);
    Tcl_DecrRefCount(state->initialMatches);
    state->~CommandState();
    Tcl_Free(reinterpret_cast<char *>(state));
}

/*
 * The subcommands, in the order they are looked up, and the operation
 * that each calls.
 */
const char *const kSubcommands[] = {
    "compare", "markup", "getmatchingblocks", "tolist", "getopcodes",
    "stats", "alignment", "landmarks", "text", nullptr
};
enum Subcommand {
    CMD_COMPARE, CMD_MARKUP, CMD_GETMATCHINGBLOCKS, CMD_TOLIST,
    CMD_GETOPCODES, CMD_STATS, CMD_ALIGNMENT, CMD_LANDMARKS, CMD_TEXT
};

/* Does the word, read by its length, hold exactly these bytes? */
bool
WordIs(
    Tcl_Obj *word,
    const char *name)
{
    Tcl_Size length;
    const char *bytes = Tcl_GetStringFromObj(word, &length);
    return static_cast<size_t>(length) == std::strlen(name)
	    && std::memcmp(bytes, name, length) == 0;
}

/*
 * The mode word of compare and markup: 0 for four words, 1 for five whose
 * last is exactly "-changesonly", -1 for anything else.
 */
int
ChangesOnly(
    int objc,
    Tcl_Obj *const objv[])
{
    if (objc == 4) {
	return 0;
    }
    if (objc == 5 && WordIs(objv[4], "-changesonly")) {
	return 1;
    }
    return -1;
}

/* The words that may follow markup's two texts: its usage text. */
const char *const kMarkupUsage =
	"s1 s2 ?-changesonly? ?-context words? ?-classprefix prefix? "
	"?-numberchanges? ?-side old|new?";

/*
 *----------------------------------------------------------------------
 *
 * ContextWords --
 *
 *	Reads the value of markup's -context: a plain decimal number, the
 *	ASCII digits 0 to 9 only (no sign, no space, no other base or
 *	digits of other scripts; leading zeros are decimal, "010" is ten),
 *	from 0 to INT_MAX.
 *
 * Results:
 *	true with the number in *words; false for any other value, *words
 *	left alone.
 *
 *----------------------------------------------------------------------
 */

bool
ContextWords(
    Tcl_Obj *value,
    int *words)
{
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(value, &length);
    if (length == 0) {
	return false;
    }
    long long number = 0;
    for (Tcl_Size k = 0; k < length; ++k) {
	if (text[k] < '0' || text[k] > '9') {
	    return false;
	}
	number = number * 10 + (text[k] - '0');
	if (number > INT_MAX) {
	    return false;	/* Stopped before it could wrap. */
	}
    }
    *words = static_cast<int>(number);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckClassPrefix --
 *
 *	May the prefix be that of the class names of the marks: 1 to 64
 *	letters, digits, "-" and "_"?
 *
 * Results:
 *	TCL_OK; TCL_ERROR with a message and the error code
 *	{TAGDELTA PREFIX} for any other prefix.
 *
 *----------------------------------------------------------------------
 */

int
CheckClassPrefix(
    Tcl_Interp *interp,
    const char *prefix,
    Tcl_Size length)
{
    bool valid = length > 0 && length <= 64;
    for (Tcl_Size k = 0; valid && k < length; ++k) {
	const unsigned char c = static_cast<unsigned char>(prefix[k]);
	valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
		|| (c >= '0' && c <= '9') || c == '-' || c == '_';
    }
    if (!valid) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad class prefix \"%s\": must be 1 to 64 letters, digits, "
		"\"-\" or \"_\"", prefix));
	Tcl_SetErrorCode(interp, "TAGDELTA", "PREFIX", nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * MarkupArguments --
 *
 *	Reads the options that follow markup's two texts, in any order:
 *	"-changesonly", "-context" with the number of words of context
 *	around each change of the changes-only summary (ContextWords;
 *	without -changesonly it changes nothing), and "-classprefix" with
 *	the prefix of the class names of the marks (1 to 64 letters,
 *	digits, "-" and "_"), "-numberchanges", which numbers the marks
 *	by the change they belong to, and "-side" with "old" or "new", the
 *	text that is marked (the old one has no summary: not with
 *	-changesonly).
 *
 * Results:
 *	TCL_OK with the options in *options; TCL_ERROR after a usage error
 *	({TCL WRONGARGS}), a context that is no plain decimal number of
 *	words ({TAGDELTA CONTEXT}, the message followed by the usage) or a
 *	prefix that cannot be a class name
 *	({TAGDELTA PREFIX}), or a side that is neither, or old with
 *	-changesonly ({TAGDELTA SIDE}).
 *
 *----------------------------------------------------------------------
 */

int
MarkupArguments(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    MarkupOptions *options)
{
    bool ok = objc >= 4;
    Tcl_Obj *context = nullptr, *side = nullptr;
    for (int k = 4; ok && k < objc; ++k) {
	if (WordIs(objv[k], "-changesonly") && !options->changesOnly) {
	    options->changesOnly = 1;
	} else if (WordIs(objv[k], "-context") && k + 1 < objc
		&& context == nullptr) {
	    context = objv[++k];
	} else if (WordIs(objv[k], "-numberchanges")
		&& !options->numberChanges) {
	    options->numberChanges = 1;
	} else if (WordIs(objv[k], "-classprefix") && k + 1 < objc
		&& options->classPrefix == nullptr) {
	    options->classPrefix = Tcl_GetStringFromObj(objv[++k],
		    &options->prefixLength);
	} else if (WordIs(objv[k], "-side") && k + 1 < objc
		&& side == nullptr) {
	    side = objv[++k];
	} else {
	    ok = false;
	}
    }
    if (!ok) {
	Tcl_WrongNumArgs(interp, 2, objv, kMarkupUsage);
	return TCL_ERROR;
    }
    if (context != nullptr && !ContextWords(context, &options->context)) {
	/* The option's message, then the usage as Tcl writes it for this
	 * invocation ("wrong # args: should be ..."), from "should". */
	Tcl_WrongNumArgs(interp, 2, objv, kMarkupUsage);
	const char *usage = Tcl_GetString(Tcl_GetObjResult(interp));
	const char *should = std::strstr(usage, "should be");
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"bad context \"%s\": must be a number of words from 0 to %d "
		"in the digits 0-9; %s", Tcl_GetString(context), INT_MAX,
		should != nullptr ? should : usage));
	Tcl_SetErrorCode(interp, "TAGDELTA", "CONTEXT", nullptr);
	return TCL_ERROR;
    }
    if (side != nullptr && !WordIs(side, "new")) {
	if (!WordIs(side, "old")) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad side \"%s\": must be old or new",
		    Tcl_GetString(side)));
	    Tcl_SetErrorCode(interp, "TAGDELTA", "SIDE", nullptr);
	    return TCL_ERROR;
	}
	if (options->changesOnly) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj(
		    "-changesonly summarizes the new side only: "
		    "not with -side old", -1));
	    Tcl_SetErrorCode(interp, "TAGDELTA", "SIDE", nullptr);
	    return TCL_ERROR;
	}
	options->oldSide = 1;
    }
    if (options->classPrefix == nullptr) {
	options->classPrefix = "tagdelta";
	options->prefixLength = 8;
	return TCL_OK;
    }
    return CheckClassPrefix(interp, options->classPrefix,
	    options->prefixLength);
}

/* The words that may follow the text of "text": its usage text. */
const char *const kTextUsage = "s ?-classprefix prefix? ?-marks strings?";

/*
 *----------------------------------------------------------------------
 *
 * TextArguments --
 *
 *	Reads the options that follow the text of "text", in any order:
 *	"-classprefix" with the prefix of the class names of the marks (as
 *	markup's), and "-marks" with a list of the six strings written
 *	before and after the removed words, the added words and the words
 *	changed in form.
 *
 * Results:
 *	TCL_OK with the options in *options (the strings of -marks are
 *	those of the list's elements, which live as long as the command's
 *	words); TCL_ERROR after a usage error ({TCL WRONGARGS}), a prefix
 *	that cannot be a class name ({TAGDELTA PREFIX}), or a -marks that is
 *	no list of six ({TAGDELTA MARKS}, or the list's own error).
 *
 *----------------------------------------------------------------------
 */

int
TextArguments(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    TextViewOptions *options)
{
    bool ok = objc >= 3;
    Tcl_Obj *prefix = nullptr;
    Tcl_Obj *marks = nullptr;
    for (int k = 3; ok && k < objc; ++k) {
	if (WordIs(objv[k], "-classprefix") && k + 1 < objc
		&& prefix == nullptr) {
	    prefix = objv[++k];
	} else if (WordIs(objv[k], "-marks") && k + 1 < objc
		&& marks == nullptr) {
	    marks = objv[++k];
	} else {
	    ok = false;
	}
    }
    if (!ok) {
	Tcl_WrongNumArgs(interp, 2, objv, kTextUsage);
	return TCL_ERROR;
    }
    if (prefix != nullptr) {
	options->classPrefix = Tcl_GetStringFromObj(prefix,
		&options->prefixLength);
	if (CheckClassPrefix(interp, options->classPrefix,
		options->prefixLength) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (marks != nullptr) {
	Tcl_Size count;
	Tcl_Obj **strings;
	if (Tcl_ListObjGetElements(interp, marks, &count, &strings) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (count != 6) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad marks \"%s\": must be a list of six strings, before "
		    "and after the removed, the added and the changed in form",
		    Tcl_GetString(marks)));
	    Tcl_SetErrorCode(interp, "TAGDELTA", "MARKS", nullptr);
	    return TCL_ERROR;
	}
	for (int k = 0; k < 6; ++k) {
	    Tcl_Size length;
	    options->marks[k] = Tcl_GetStringFromObj(strings[k], &length);
	    options->markLengths[k] = static_cast<size_t>(length);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Dispatch --
 *
 *	Checks the words of a "tagdelta" command and calls the operation
 *	that its subcommand names. Words are read by their length, so that a
 *	word with a raw NUL byte after a name is not taken for that name.
 *
 * Results:
 *	The operation's status, or TCL_ERROR after a usage error (with
 *	Tcl's error code {TCL WRONGARGS} for a wrong count of words, and
 *	{TAGDELTA SUBCOMMAND} for a word that names no subcommand).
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
    int cmd = 0;
    while (kSubcommands[cmd] != nullptr && !WordIs(objv[1], kSubcommands[cmd])) {
	++cmd;
    }

    switch (static_cast<Subcommand>(cmd)) {
    case CMD_COMPARE: {
	const int changesOnly = ChangesOnly(objc, objv);
	if (changesOnly < 0) {
	    Tcl_WrongNumArgs(interp, 2, objv, "s1 s2 ?-changesonly?");
	    return TCL_ERROR;
	}
	return HtmlCompare(info, objv[2], objv[3], changesOnly);
    }
    case CMD_MARKUP: {
	MarkupOptions options;
	if (MarkupArguments(interp, objc, objv, &options) != TCL_OK) {
	    return TCL_ERROR;
	}
	return HtmlMarkup(info, objv[2], objv[3], options);
    }
    case CMD_GETMATCHINGBLOCKS:
    case CMD_GETOPCODES:
	if (objc != 4) {
	    Tcl_WrongNumArgs(interp, 2, objv, "a b");
	    return TCL_ERROR;
	}
	return (cmd == CMD_GETMATCHINGBLOCKS)
		? GetMatchingBlocks(info, objv[2], objv[3])
		: GetOpcodes(info, objv[2], objv[3]);
    case CMD_ALIGNMENT:
	/* Markup's alignment of two texts (readable.cpp). */
	if (objc != 4) {
	    Tcl_WrongNumArgs(interp, 2, objv, "s1 s2");
	    return TCL_ERROR;
	}
	return Alignment(info, objv[2], objv[3]);
    case CMD_TOLIST: {
	if (objc != 3) {
	    Tcl_WrongNumArgs(interp, 2, objv, "s");
	    return TCL_ERROR;
	}
	/* The string form is read with its length: a raw NUL byte in it is
	 * an ordinary byte of a token, not the end of the text. */
	Tcl_Size length;
	const char *s = Tcl_GetStringFromObj(objv[2], &length);
	return ToList(info, s, length);
    }
    case CMD_STATS:
	if (objc != 4) {
	    Tcl_WrongNumArgs(interp, 2, objv, "s1 s2");
	    return TCL_ERROR;
	}
	return HtmlStats(info, objv[2], objv[3]);
    case CMD_LANDMARKS:
	/* Where a page's parts begin and end (html/landmarks.cpp). */
	if (objc != 3) {
	    Tcl_WrongNumArgs(interp, 2, objv, "s");
	    return TCL_ERROR;
	}
	return HtmlLandmarks(info, objv[2]);
    case CMD_TEXT: {
	/* The text view of a marked page (html/textview.cpp). */
	TextViewOptions options;
	if (TextArguments(interp, objc, objv, &options) != TCL_OK) {
	    return TCL_ERROR;
	}
	return HtmlTextView(info, objv[2], options);
    }
    }
    Tcl_SetResult(interp, const_cast<char *>("bad option"), TCL_STATIC);
    Tcl_SetErrorCode(interp, "TAGDELTA", "SUBCOMMAND", nullptr);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * TagdeltaObjCmd --
 *
 *	The "tagdelta" command. No C++ exception leaves it: running out of
 *	memory becomes the Tcl error "not enough memory" (error code
 *	{TAGDELTA MEMORY}), and the working memory of the command has gone
 *	back with the unwinding.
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
	Tcl_SetErrorCode(interp, "TAGDELTA", "MEMORY", nullptr);
    } catch (...) {
	Tcl_SetResult(interp, const_cast<char *>("internal error"),
		TCL_STATIC);
	Tcl_SetErrorCode(interp, "TAGDELTA", "INTERNAL", nullptr);
    }
    return TCL_ERROR;
}

/*
 * Creates the interpreter's record and registers the command; the same
 * for a safe interpreter, since the command reads no file, runs no script
 * and touches nothing beyond its arguments.
 */
int
InitInterp(
    Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.3-", 0) == nullptr) {
	return TCL_ERROR;
    }
    CommandState *state = new (Tcl_Alloc(sizeof(CommandState)))
	    CommandState();
    TagDeltaInfo *info = &state->info;
    info->interp = interp;
    info->matches = Tcl_NewListObj(0, nullptr);
    state->initialMatches = info->matches;
    Tcl_IncrRefCount(state->initialMatches);
    (void) ProcessHashKey();	/* Drawn at load, not by a first command. */
    info->b2j = reinterpret_cast<Tcl_HashTable *>(
	    Tcl_Alloc(sizeof(Tcl_HashTable)));
    InitKeyedStringTable(info->b2j);
    info->popular = reinterpret_cast<Tcl_HashTable *>(
	    Tcl_Alloc(sizeof(Tcl_HashTable)));
    info->cached_b = nullptr;
    InitKeyedStringTable(info->popular);

    state->token = Tcl_CreateObjCommand(interp, "tagdelta", TagdeltaObjCmd,
	    state, DeleteCommand);
    Tcl_SetAssocData(interp, kStateKey, nullptr, state);
    return TCL_OK;
}

/*
 * Deletes the interpreter's command, and with it all the extension keeps
 * there.
 */
int
UnloadInterp(
    Tcl_Interp *interp)
{
    CommandState *state = static_cast<CommandState *>(
	    Tcl_GetAssocData(interp, kStateKey, nullptr));
    if (state != nullptr) {
	Tcl_DeleteCommandFromToken(interp, state->token);
    }
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * Tagdelta_Init, Tagdelta_SafeInit --
 *
 *	Called by "load" (for a safe interpreter, the second): binds the
 *	library to the interpreter's Tcl through the stubs table, creates the
 *	interpreter's record and registers the "tagdelta" command.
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
    return InitInterp(interp);
}

extern "C" __attribute__((visibility("default"))) int
Tagdelta_SafeInit(
    Tcl_Interp *interp)
{
    return InitInterp(interp);
}

/*
 *----------------------------------------------------------------------
 *
 * Tagdelta_Unload, Tagdelta_SafeUnload --
 *
 *	Called by "unload": deletes the "tagdelta" command of the
 *	interpreter, which frees its record. The library holds nothing of
 *	its own outside the interpreters, so unloading it from the process
 *	needs nothing more.
 *
 * Results:
 *	TCL_OK.
 *
 *----------------------------------------------------------------------
 */

extern "C" __attribute__((visibility("default"))) int
Tagdelta_Unload(
    Tcl_Interp *interp,
    int)
{
    return UnloadInterp(interp);
}

extern "C" __attribute__((visibility("default"))) int
Tagdelta_SafeUnload(
    Tcl_Interp *interp,
    int)
{
    return UnloadInterp(interp);
}
