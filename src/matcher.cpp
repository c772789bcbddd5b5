/*
 * matcher.cpp --
 *
 *	The sequence matcher: the matching blocks of two lists and the edit
 *	operations that turn the first list into the second.
 *
 *	Matching blocks are found by divide and conquer: the longest matching
 *	run of the two whole lists (search.cpp), then the same search on
 *	the stretches before and after it. The pending stretches are kept on
 *	an explicit stack, not on the call stack, so that lists with very
 *	many blocks cannot exhaust it; blocks come out in ascending order,
 *	every block of a left stretch before its run and the run before every
 *	block of its right stretch.
 */

#include "search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

/*
 * A pending step of a matching-blocks run: search a pair of ranges, or
 * append a block found earlier (once the blocks to its left are in).
 */
struct PendingStep {
    bool isBlock;
    int alo, ahi, blo, bhi;	/* The ranges, or the block (alo, blo, ahi). */
};

/*
 *----------------------------------------------------------------------
 *
 * Helper --
 *
 *	Appends to blocks the matching blocks of [alo, ahi) in a and
 *	[blo, bhi) in b, in ascending order.
 *
 *----------------------------------------------------------------------
 */

void
Helper(
    MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi,
    std::pmr::vector<Block> *blocks)
{
    std::pmr::vector<PendingStep> pending(run->arena);
    pending.push_back({false, alo, ahi, blo, bhi});
    while (!pending.empty()) {
	PendingStep step = pending.back();
	pending.pop_back();
	if (step.isBlock) {
	    blocks->push_back({step.alo, step.blo, step.ahi});
	    continue;
	}
	int i, j, k;
	FindLongestMatch(run, step.alo, step.ahi, step.blo, step.bhi,
		&i, &j, &k);
	if (k == 0) {
	    continue;
	}
	/* Pushed in reverse: the left stretch runs first. */
	if (i + k < step.ahi && j + k < step.bhi) {
	    pending.push_back({false, i + k, step.ahi, j + k, step.bhi});
	}
	pending.push_back({true, i, k, j, 0});
	if (step.alo < i && step.blo < j) {
	    pending.push_back({false, step.alo, i, step.blo, j});
	}
    }
}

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

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindBlocks --
 *
 *	Finds the matching blocks of the token lists ws->a and ws->b, whose
 *	string form as a list is btext (in memory from Tcl_Alloc, which goes
 *	to the record's index). Neither list may hold a token with a NUL
 *	byte.
 *
 * Results:
 *	ws->blocks: the blocks in ascending order, without the sentinel.
 *
 * Side effects:
 *	The record's index describes b. It is brought up to date here, from
 *	the positions the run has just collected (before the search
 *	structures push them out of the cache); the search does not read it.
 *
 *----------------------------------------------------------------------
 */

void
FindBlocks(
    TagDeltaInfo *info,
    Workspace *ws,
    TclText btext,
    Tcl_Size blength)
{
    if (ws->run == nullptr) {
	void *place = ws->arena.allocate(sizeof(MatchRun), alignof(MatchRun));
	ws->run = new (place) MatchRun(&ws->arena, ws->tables);
    }
    MatchRun *run = ws->run;
    PrepareRun(run, ws->a, ws->b);
    ChainB(info, run, std::move(btext), blength, &ws->arena);
    PrepareSearch(run);
    ws->blocks.clear();
    Helper(run, 0, run->lena, 0, run->lenb, &ws->blocks);
}

/*
 *----------------------------------------------------------------------
 *
 * FindUnitBlocks --
 *
 *	Finds the matching blocks of the unit lists a and b of markup's
 *	alignment, by the same search as FindBlocks but with every token of
 *	b indexed (no popularity rule), and without the record's index.
 *
 * Results:
 *	ws->blocks as for FindBlocks; the run's token numbers (TokenNumbers).
 *
 *----------------------------------------------------------------------
 */

void
FindUnitBlocks(
    Workspace *ws,
    const TokenList &a,
    const TokenList &b)
{
    if (ws->run == nullptr) {
	void *place = ws->arena.allocate(sizeof(MatchRun), alignof(MatchRun));
	ws->run = new (place) MatchRun(&ws->arena, ws->tables);
    }
    MatchRun *run = ws->run;
    PrepareRun(run, a, b, false);
    PrepareSearch(run);
    ws->blocks.clear();
    Helper(run, 0, run->lena, 0, run->lenb, &ws->blocks);
}

/*
 *----------------------------------------------------------------------
 *
 * TokenNumbers --
 *
 *	The numbers that the last run gave the tokens of ws->a and ws->b
 *	(equal texts, equal numbers), and how many numbers it gave out.
 *
 *----------------------------------------------------------------------
 */

void
TokenNumbers(
    const Workspace *ws,
    const int **fa,
    const int **fb,
    size_t *count)
{
    *fa = ws->run->fa.data();
    *fb = ws->run->fb.data();
    *count = ws->run->texts.size();
}

/*
 *----------------------------------------------------------------------
 *
 * BlocksToOpcodes --
 *
 *	Turns the matching blocks of lists of lengths lena and lenb into the
 *	edit operations that make b from a: the gap in front of each block
 *	(and of the end) becomes a "replace", "delete" or "insert", each
 *	block an "equal".
 *
 *----------------------------------------------------------------------
 */

void
BlocksToOpcodes(
    const std::pmr::vector<Block> &blocks,
    int lena,
    int lenb,
    std::pmr::vector<Opcode> *opcodes)
{
    int i = 0, j = 0;
    opcodes->clear();
    for (size_t n = 0; n <= blocks.size(); ++n) {
	const Block block = (n < blocks.size()) ? blocks[n] : Block{lena, lenb, 0};
	OpTag tag = OP_EQUAL;
	if (i < block.i && j < block.j) {
	    tag = OP_REPLACE;
	} else if (i < block.i) {
	    tag = OP_DELETE;
	} else if (j < block.j) {
	    tag = OP_INSERT;
	}
	if (tag != OP_EQUAL) {
	    opcodes->push_back({tag, i, block.i, j, block.j});
	}
	i = block.i + block.size;
	j = block.j + block.size;
	if (block.size != 0) {
	    opcodes->push_back({OP_EQUAL, block.i, i, block.j, j});
	}
    }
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
    static const char *const tags[] = {
	nullptr, "insert", "delete", "replace", "equal"
    };
    Workspace workspace(ListsHint(a, b));
    Workspace *ws = &workspace;
    if (BlocksOfLists(info, ws, a, b) != TCL_OK) {
	return TCL_ERROR;
    }
    const std::pmr::vector<Opcode> &opcodes = ws->opcodes;
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    if (opcodes.size() > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"the opcode list would be too large", -1));
	Tcl_SetErrorCode(info->interp, "TAGDELTA", "LIMIT", "result",
		nullptr);
	return TCL_ERROR;
    }

    std::pmr::vector<Tcl_Obj *> &items = ws->items;
    items.resize(opcodes.size());
    for (size_t n = 0; n < opcodes.size(); ++n) {
	const Opcode &op = opcodes[n];
	Tcl_Obj *fields[5] = {
	    Tcl_NewStringObj(tags[op.tag], -1), Tcl_NewIntObj(op.i1),
	    Tcl_NewIntObj(op.i2), Tcl_NewIntObj(op.j1), Tcl_NewIntObj(op.j2)
	};
	items[n] = Tcl_NewListObj(5, fields);
    }
    Tcl_SetObjResult(info->interp,
	    Tcl_NewListObj(static_cast<Tcl_Size>(items.size()), items.data()));
    return TCL_OK;
}
