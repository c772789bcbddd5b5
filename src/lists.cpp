/*
 * lists.cpp --
 *
 *	The subcommands whose results are lists: tolist, getmatchingblocks,
 *	getopcodes and alignment. The Tcl objects in and out are here: the
 *	elements of the lists read into token texts, and the tokens, blocks,
 *	edit operations and units written as lists. The matching itself
 *	(tokenizer.cpp, matcher.cpp, readable.cpp) makes no Tcl object.
 */

#include "readable.h"
#include "search.h"

#include <cstring>

namespace {

/*
 * Reads the texts of the elements of a list, refusing texts that hold a
 * raw NUL byte: the index keys tokens by NUL-terminated text, so such a
 * token would pass for another one.
 */
int
ReadTexts(
    Tcl_Interp *interp,
    Tcl_Obj *list,
    const char *name,
    TokenList *texts)
{
    Tcl_Size n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, list, &n, &elems) != TCL_OK) {
	return TCL_ERROR;
    }
    texts->resize(n);
    for (Tcl_Size k = 0; k < n; ++k) {
	TokenText &t = (*texts)[k];
	t.bytes = Tcl_GetStringFromObj(elems[k], &t.length);
	if (std::memchr(t.bytes, '\0', t.length) != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "element %ld of list %s holds a NUL byte",
		    static_cast<long>(k), name));
	    Tcl_Obj *code = Tcl_ObjPrintf("TAGDELTA NUL %s %ld", name,
		    static_cast<long>(k));
	    Tcl_SetObjErrorCode(interp, code);
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 * Reads the tokens of the lists a and b; b is not looked at if a is not a
 * list or is refused.
 */
int
ReadLists(
    Tcl_Interp *interp,
    Tcl_Obj *a,
    Tcl_Obj *b,
    TokenList *atexts,
    TokenList *btexts)
{
    if (ReadTexts(interp, a, "a", atexts) != TCL_OK
	    || ReadTexts(interp, b, "b", btexts) != TCL_OK) {
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * Reads the lists a and b and finds their matching blocks, keying the
 * record's index by the string form of b: Tcl's own when b has one, else
 * the same text made from its elements (Tcl would make it too, and fail
 * when it is too long).
 */
int
BlocksOfLists(
    TagDeltaInfo *info,
    Workspace *ws,
    Tcl_Obj *a,
    Tcl_Obj *b)
{
    if (ReadLists(info->interp, a, b, &ws->a, &ws->b) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size blength;
    TclText btext;
    if (b->bytes != nullptr) {
	const char *bytes = Tcl_GetStringFromObj(b, &blength);
	btext.reset(AllocBytes(static_cast<size_t>(blength) + 1));
	std::memcpy(btext.get(), bytes, static_cast<size_t>(blength) + 1);
    } else {
	btext = ListText(ws->b, &blength);
	if (!btext) {
	    Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		    "list b is too large to index", -1));
	    Tcl_SetErrorCode(info->interp, "TAGDELTA", "LIMIT", "b", nullptr);
	    return TCL_ERROR;
	}
    }
    FindBlocks(info, ws, std::move(btext), blength);
    return TCL_OK;
}

/* A new block list element {i j size}. */
Tcl_Obj *
NewBlockObj(
    int i,
    int j,
    int size)
{
    Tcl_Obj *items[3] = {
	Tcl_NewIntObj(i), Tcl_NewIntObj(j), Tcl_NewIntObj(size)
    };
    return Tcl_NewListObj(3, items);
}

/* Working memory that a run over lists of na and nb elements takes, about
 * (measured), asked of the system as one block when the command starts. */
size_t
ListsHint(
    Tcl_Obj *a,
    Tcl_Obj *b)
{
    Tcl_Size na = 0, nb = 0;
    if (Tcl_ListObjLength(nullptr, a, &na) != TCL_OK) {
	na = 0;
    }
    if (Tcl_ListObjLength(nullptr, b, &nb) != TCL_OK) {
	nb = 0;
    }
    return WorkspaceHint(static_cast<size_t>(na) + nb);
}

/* The opcode list {tag i1 i2 j1 j2} ... of edit operations, its elements
 * made in items. */
Tcl_Obj *
OpcodeListObj(
    const std::pmr::vector<Opcode> &opcodes,
    std::pmr::vector<Tcl_Obj *> *items)
{
    static const char *const tags[] = {
	nullptr, "insert", "delete", "replace", "equal"
    };
    items->resize(opcodes.size());
    for (size_t n = 0; n < opcodes.size(); ++n) {
	const Opcode &op = opcodes[n];
	Tcl_Obj *fields[5] = {
	    Tcl_NewStringObj(tags[op.tag], -1), Tcl_NewIntObj(op.i1),
	    Tcl_NewIntObj(op.i2), Tcl_NewIntObj(op.j1), Tcl_NewIntObj(op.j2)
	};
	(*items)[n] = Tcl_NewListObj(5, fields);
    }
    return Tcl_NewListObj(static_cast<Tcl_Size>(items->size()),
	    items->data());
}

/* Refuses an opcode list longer than a list can be. */
int
CheckOpcodes(
    Tcl_Interp *interp,
    const std::pmr::vector<Opcode> &opcodes)
{
    if (opcodes.size() > kMaxElements) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"the opcode list would be too large", -1));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", "result", nullptr);
	return TCL_ERROR;
    }
    return TCL_OK;
}

/* The units of a text as a list: each from its start to the start of the
 * next one (the first from the start of the text). */
Tcl_Obj *
UnitListObj(
    const char *text,
    size_t length,
    const TokenList &units,
    std::pmr::vector<Tcl_Obj *> *items)
{
    items->resize(units.size());
    for (size_t k = 0; k < units.size(); ++k) {
	const char *from = (k == 0) ? text : units[k].bytes;
	const char *to = (k + 1 < units.size()) ? units[k + 1].bytes
		: text + length;
	(*items)[k] = Tcl_NewStringObj(from, static_cast<Tcl_Size>(to - from));
    }
    return Tcl_NewListObj(static_cast<Tcl_Size>(items->size()),
	    items->data());
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ToList --
 *
 *	Splits the text s of the given length into its token list.
 *
 * Results:
 *	TCL_OK with the token list as the interpreter result; TCL_ERROR if
 *	the text has more tokens than a list can hold.
 *
 *----------------------------------------------------------------------
 */

int
ToList(
    TagDeltaInfo *info,
    const char *s,
    Tcl_Size length)
{
    Workspace workspace(WorkspaceHint(static_cast<size_t>(length) / 6));
    Workspace *ws = &workspace;
    const TokenList &tokens = ws->a;
    SplitTokens(s, length, &ws->a);
    if (tokens.size() > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"text s has too many tokens for a list", -1));
	Tcl_SetErrorCode(info->interp, "TAGDELTA", "LIMIT", "s", nullptr);
	return TCL_ERROR;
    }
    std::pmr::vector<Tcl_Obj *> &items = ws->items;
    items.resize(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
	items[k] = Tcl_NewStringObj(tokens[k].bytes, tokens[k].length);
    }
    Tcl_SetObjResult(info->interp,
	    Tcl_NewListObj(static_cast<Tcl_Size>(items.size()), items.data()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * GetMatchingBlocks --
 *
 *	Finds the matching blocks of the lists a and b.
 *
 * Results:
 *	TCL_OK with the block list (the blocks in ascending order, then the
 *	sentinel {lena lenb 0}) as the interpreter result; TCL_ERROR with
 *	a message if a or b is not a list or holds a raw NUL byte (the
 *	record is then left as it was), if the string form of b would be too
 *	long, or if the block list would be longer than a list can be.
 *
 * Side effects:
 *	The record's index describes b; info->matches points at the result.
 *
 *----------------------------------------------------------------------
 */

int
GetMatchingBlocks(
    TagDeltaInfo *info,
    Tcl_Obj *a,
    Tcl_Obj *b)
{
    Workspace workspace(ListsHint(a, b));
    Workspace *ws = &workspace;
    if (BlocksOfLists(info, ws, a, b) != TCL_OK) {
	return TCL_ERROR;
    }
    if (ws->blocks.size() + 1 > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"the block list would be too large", -1));
	Tcl_SetErrorCode(info->interp, "TAGDELTA", "LIMIT", "result",
		nullptr);
	return TCL_ERROR;
    }

    const int lena = static_cast<int>(ws->a.size());
    const int lenb = static_cast<int>(ws->b.size());
    std::pmr::vector<Tcl_Obj *> &items = ws->items;
    items.clear();
    items.reserve(ws->blocks.size() + 1);
    for (const Block &block : ws->blocks) {
	items.push_back(NewBlockObj(block.i, block.j, block.size));
    }
    items.push_back(NewBlockObj(lena, lenb, 0));
    info->matches = Tcl_NewListObj(static_cast<Tcl_Size>(items.size()),
	    items.data());
    Tcl_SetObjResult(info->interp, info->matches);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * GetOpcodes --
 *
 *	Finds the edit operations that make the list b from the list a.
 *
 * Results:
 *	TCL_OK with the opcode list, each opcode {tag i1 i2 j1 j2}, as the
 *	interpreter result; TCL_ERROR as for GetMatchingBlocks, or if the
 *	opcode list would be longer than a list can be.
 *
 * Side effects:
 *	The record's index describes b.
 *
 *----------------------------------------------------------------------
 */

int
GetOpcodes(
    TagDeltaInfo *info,
    Tcl_Obj *a,
    Tcl_Obj *b)
{
    Workspace workspace(ListsHint(a, b));
    Workspace *ws = &workspace;
    if (BlocksOfLists(info, ws, a, b) != TCL_OK) {
	return TCL_ERROR;
    }
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    if (CheckOpcodes(info->interp, ws->opcodes) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(info->interp, OpcodeListObj(ws->opcodes, &ws->items));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Alignment --
 *
 *	The alignment of markup for the old text s1 and the new text s2.
 *
 * Results:
 *	TCL_OK with the list {units1 units2 opcodes}: the units of each text,
 *	each with the whitespace after it (the whitespace before the first
 *	one with it, so that the units of a text joined give it back), and
 *	the edit operations {tag i1 i2 j1 j2} over them; TCL_ERROR as for
 *	DiffReadable.
 *
 *----------------------------------------------------------------------
 */

int
Alignment(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2)
{
    Workspace workspace(TextsHint(s1, s2));
    Workspace *ws = &workspace;
    Diff diff;
    if (DiffReadable(info, s1, s2, ws, &diff) != TCL_OK) {
	return TCL_ERROR;
    }
    if (CheckOpcodes(info->interp, *diff.opcodes) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *result[3];
    result[2] = OpcodeListObj(*diff.opcodes, &ws->items);
    result[0] = UnitListObj(diff.atext, diff.alength, ws->a,
	    &ws->items);
    result[1] = UnitListObj(diff.btext, diff.blength, ws->b,
	    &ws->items);
    Tcl_SetObjResult(info->interp, Tcl_NewListObj(3, result));
    return TCL_OK;
}
