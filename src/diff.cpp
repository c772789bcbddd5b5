/*
 * diff.cpp --
 *
 *	The comparison of two texts that compare and markup write: the
 *	texts checked, split into tokens and matched, and the outcome handed
 *	to the writer as a Diff (tagdelta.h).
 */

#include "readable.h"

#include <cstring>

/* Refuses a text longer than the offsets of the HTML reader reach (only
 * a Tcl 9 value can be that long), with the error code {TAGDELTA LIMIT
 * name}, and a text with a raw NUL byte, which no token index can hold,
 * with the error code {TAGDELTA NUL name}. */
int
CheckText(
    Tcl_Interp *interp,
    Tcl_Obj *text,
    const char *name)
{
    Tcl_Size length;
    const char *bytes = Tcl_GetStringFromObj(text, &length);
    if (static_cast<size_t>(length) > kMaxTextBytes) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s is too large to compare", name));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", name, nullptr);
	return TCL_ERROR;
    }
    if (std::memchr(bytes, '\0', length) != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s holds a NUL byte", name));
	Tcl_SetErrorCode(interp, "TAGDELTA", "NUL", name, nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/* Refuses a text with more tokens than a list can hold, with the error
 * code {TAGDELTA LIMIT name}. */
int
CheckTokens(
    Tcl_Interp *interp,
    const TokenList &tokens,
    const char *name)
{
    if (tokens.size() > kMaxElements) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s is too large to compare", name));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", name, nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * TextsHint --
 *
 *	The first block of the working memory of a comparison of s1 and s2:
 *	about one token per six bytes.
 *
 *----------------------------------------------------------------------
 */

size_t
TextsHint(
    Tcl_Obj *s1,
    Tcl_Obj *s2)
{
    Tcl_Size length1, length2;
    Tcl_GetStringFromObj(s1, &length1);
    Tcl_GetStringFromObj(s2, &length2);
    return WorkspaceHint((static_cast<size_t>(length1) + length2) / 6);
}

/*
 * SplitTexts --
 *
 *	Checks the old text s1 and the new text s2 and cuts them with split
 *	into ws->a and ws->b; the texts and their lengths go into diff.
 *	TCL_ERROR with a message and an error code if a text is refused or
 *	has more pieces than a list can hold.
 */
int
SplitTexts(
    Tcl_Interp *interp,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    void (*split)(const char *, Tcl_Size, TokenList *),
    Workspace *ws,
    Diff *diff)
{
    if (CheckText(interp, s1, "s1") != TCL_OK
	    || CheckText(interp, s2, "s2") != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size length1, length2;
    diff->atext = Tcl_GetStringFromObj(s1, &length1);
    diff->btext = Tcl_GetStringFromObj(s2, &length2);
    diff->alength = static_cast<size_t>(length1);
    diff->blength = static_cast<size_t>(length2);
    split(diff->atext, length1, &ws->a);
    split(diff->btext, length2, &ws->b);
    if (CheckTokens(interp, ws->a, "s1") != TCL_OK
	    || CheckTokens(interp, ws->b, "s2") != TCL_OK) {
	return TCL_ERROR;
    }
    diff->a = &ws->a;
    diff->b = &ws->b;
    diff->opcodes = &ws->opcodes;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffTexts --
 *
 *	Splits the old text s1 and the new text s2 into ws->a and ws->b,
 *	finds the edit operations that turn the first into the second, and
 *	describes the outcome in diff, for a writer to write.
 *
 *	The tokens stay stretches of the two texts, and the blocks and edit
 *	operations plain arrays: no Tcl object is made per token. The
 *	record's index is brought up to date for the token list of s2
 *	exactly as for a matching-blocks run over that list.
 *
 * Results:
 *	TCL_OK with diff filled in, its arrays in ws; TCL_ERROR with a
 *	message and an error code if a text holds a raw NUL byte, if a text
 *	has more tokens than a list can hold, or if the string form of the
 *	new text's token list would be too long.
 *
 * Side effects:
 *	The record's index describes the token list of s2.
 *
 *----------------------------------------------------------------------
 */

int
DiffTexts(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    Workspace *ws,
    Diff *diff)
{
    Tcl_Interp *interp = info->interp;
    if (SplitTexts(interp, s1, s2, SplitTokens, ws, diff) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size blength;
    TclText btext = ListText(ws->b, &blength);
    if (!btext) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"text s2 is too large to compare", -1));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", "s2", nullptr);
	return TCL_ERROR;
    }
    FindBlocks(info, ws, std::move(btext), blength);
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    TokenNumbers(ws, &diff->anumbers, &diff->bnumbers, &diff->numbers);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DiffReadable --
 *
 *	Cuts the old text s1 and the new text s2 into the units a reader
 *	tells apart (units.cpp) and aligns them as a reader sees them
 *	(readable.cpp): the comparison that markup and stats write.
 *
 * Results:
 *	TCL_OK with diff filled in: a and b the units of s1 and s2 (their
 *	visible bytes), their numbers, the edit operations over them, the
 *	arrays in ws; TCL_ERROR with a message and an error code if a text
 *	is refused or has more units than a list can hold. The record is
 *	not used.
 *
 *----------------------------------------------------------------------
 */

int
DiffReadable(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    Workspace *ws,
    Diff *diff)
{
    if (SplitTexts(info->interp, s1, s2, SplitUnits, ws, diff) != TCL_OK) {
	return TCL_ERROR;
    }
    AlignUnits(ws);
    TokenNumbers(ws, &diff->anumbers, &diff->bnumbers, &diff->numbers);
    return TCL_OK;
}
