/*
 * matcher.cpp --
 *
 *	The sequence matcher: the index of the second list kept in the
 *	record, the matching blocks of two lists and the edit operations that
 *	turn the first list into the second.
 *
 *	Matching blocks are found by divide and conquer: the longest matching
 *	run of the two whole lists (runsearch.cpp), then the same search on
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
#include <string>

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
    std::vector<Block> *blocks)
{
    std::vector<PendingStep> pending;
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
    std::vector<TokenText> *texts)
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
    std::vector<TokenText> *atexts,
    std::vector<TokenText> *btexts)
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
    if (b->bytes != nullptr) {
	Tcl_Size blength;
	const char *btext = Tcl_GetStringFromObj(b, &blength);
	FindBlocks(info, ws, btext, blength, nullptr);
	return TCL_OK;
    }
    Tcl_Size blength;
    char *btext = ListText(ws->b, &blength);
    if (btext == nullptr) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"list b is too large to index", -1));
	return TCL_ERROR;
    }
    FindBlocks(info, ws, btext, blength, &btext);
    if (btext != nullptr) {
	Tcl_Free(btext);
    }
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

/*
 * The first position that an index list holds, read without changing the
 * type of the list; 0 if it cannot be read (it then only goes first).
 */
int
FirstPosition(
    Tcl_Obj *list)
{
    static const Tcl_ObjType *const intType = Tcl_GetObjType("int");
    Tcl_Obj *first = list;
    if (list->typePtr != intType) {
	Tcl_Size n;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(nullptr, list, &n, &elems) != TCL_OK
		|| n == 0) {
	    return 0;
	}
	first = elems[0];
    }
    int position;
    if (Tcl_GetIntFromObj(nullptr, first, &position) != TCL_OK
	    || position < 0) {
	return 0;
    }
    return position;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReleaseIndex --
 *
 *	Releases the index lists held by the entries of info->b2j and
 *	deletes the entries, leaving the table empty; the caller deletes it.
 *
 *	The lists go in about the order ChainB made them, by their first
 *	position. Tcl keeps freed objects and memory blocks on last-in,
 *	first-out lists, so the next index built takes them back in address
 *	order; freed in the table's own order, they would come back
 *	scattered, and making the next index costs several times more.
 *
 *----------------------------------------------------------------------
 */

void
ReleaseIndex(
    TagDeltaInfo *info)
{
    const Tcl_Size count = info->b2j->numEntries;
    std::vector<Tcl_HashEntry *> entries;
    std::vector<int> firsts;
    entries.reserve(count);
    firsts.reserve(count);
    int last = 0;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->b2j, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	const int first = FirstPosition(
		static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
	entries.push_back(h);
	firsts.push_back(first);
	last = std::max(last, first);
    }

    /* A counting sort into as many groups as entries, by first position
     * scaled to the groups: close enough to the order of making. */
    const size_t n = entries.size();
    std::vector<size_t> groupStart(n + 1, 0);
    auto groupOf = [&](size_t k) {
	return static_cast<size_t>(static_cast<uint64_t>(firsts[k]) * n
		/ (static_cast<uint64_t>(last) + 1));
    };
    for (size_t k = 0; k < n; ++k) {
	++groupStart[groupOf(k) + 1];
    }
    for (size_t g = 0; g < n; ++g) {
	groupStart[g + 1] += groupStart[g];
    }
    std::vector<Tcl_HashEntry *> ordered(n);
    for (size_t k = 0; k < n; ++k) {
	ordered[groupStart[groupOf(k)]++] = entries[k];
    }
    for (Tcl_HashEntry *h : ordered) {
	Tcl_DecrRefCount(static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
	Tcl_DeleteHashEntry(h);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ChainB --
 *
 *	Makes the record's index describe the list b, whose string form is
 *	text: b2j maps each token text to the ascending list of its
 *	positions in b (a single position as a plain integer object),
 *	leaving out the popular tokens of a long list, which are collected
 *	in "popular". Nothing is done when text equals the text indexed
 *	last.
 *
 *	Popular: in a list of n >= 200 tokens, a token with floor(n/100) + 2
 *	or more occurrences. The run of b prepared by PrepareRun has counted
 *	the occurrences and collected the positions of every other token, so
 *	each entry is made once, with its whole list.
 *
 *	If *spare is text itself, memory from Tcl_Alloc that the caller no
 *	longer needs, the record keeps it as its copy of the text instead of
 *	making one, and *spare becomes null.
 *
 *----------------------------------------------------------------------
 */

void
ChainB(
    TagDeltaInfo *info,
    const char *text,
    Tcl_Size length,
    const MatchRun *run,
    char **spare)
{
    /* By length and bytes: a text may hold a raw NUL byte. */
    if (info->cached_b != nullptr
	    && std::strlen(info->cached_b) == static_cast<size_t>(length)
	    && std::memcmp(info->cached_b, text, length) == 0) {
	return;
    }
    /* No text is cached while the index is being made: should the build
     * be cut short, the next call builds it again. */
    if (info->cached_b != nullptr) {
	Tcl_Free(info->cached_b);
	info->cached_b = nullptr;
    }

    Tcl_DeleteHashTable(info->popular);
    Tcl_InitHashTable(info->popular, TCL_STRING_KEYS);
    ReleaseIndex(info);
    Tcl_DeleteHashTable(info->b2j);
    Tcl_InitHashTable(info->b2j, TCL_STRING_KEYS);

    std::vector<Tcl_Obj *> items;
    std::string key;		/* The token text, ended by a NUL. */
    for (int id = 0; id < run->tokensOfB; ++id) {
	key.assign(run->texts[id].bytes, run->texts[id].length);
	const int count = run->countInB[id];
	int isNew;
	if (count >= run->popularAt) {
	    Tcl_CreateHashEntry(info->popular, key.c_str(), &isNew);
	    continue;
	}
	const int *positions = run->positions.data() + run->posStart[id];
	Tcl_Obj *list;
	if (count == 1) {
	    list = Tcl_NewIntObj(positions[0]);
	} else {
	    items.resize(count);
	    for (int k = 0; k < count; ++k) {
		items[k] = Tcl_NewIntObj(positions[k]);
	    }
	    list = Tcl_NewListObj(count, items.data());
	}
	Tcl_SetHashValue(Tcl_CreateHashEntry(info->b2j, key.c_str(), &isNew),
		list);
    }
    if (spare != nullptr && *spare == text) {
	info->cached_b = *spare;
	*spare = nullptr;
    } else {
	info->cached_b = Tcl_Alloc(length + 1);
	std::memcpy(info->cached_b, text, length);
	info->cached_b[length] = '\0';
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FindBlocks --
 *
 *	Finds the matching blocks of the token lists ws->a and ws->b (the
 *	string form of b as a list is btext), bringing the record's index up
 *	to date for b (spare as for ChainB). Neither list may hold a token
 *	with a NUL byte.
 *
 * Results:
 *	ws->blocks: the blocks in ascending order, without the sentinel.
 *
 *----------------------------------------------------------------------
 */

void
FindBlocks(
    TagDeltaInfo *info,
    Workspace *ws,
    const char *btext,
    Tcl_Size blength,
    char **spare)
{
    if (!ws->run) {
	ws->run.reset(new MatchRun());
    }
    MatchRun *run = ws->run.get();
    /* The index is built from the positions just collected, before the
     * search structures push them out of the cache. */
    PrepareRun(run, ws->a, ws->b);
    ChainB(info, btext, blength, run, spare);
    PrepareSearch(run);
    ws->blocks.clear();
    Helper(run, 0, run->lena, 0, run->lenb, &ws->blocks);
    TrimRun(ws);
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
    const std::vector<Block> &blocks,
    int lena,
    int lenb,
    std::vector<Opcode> *opcodes)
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
    Workspace *ws = GetWorkspace(info->interp);
    if (BlocksOfLists(info, ws, a, b) != TCL_OK) {
	return TCL_ERROR;
    }
    if (ws->blocks.size() + 1 > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"the block list would be too large", -1));
	return TCL_ERROR;
    }

    const int lena = static_cast<int>(ws->a.size());
    const int lenb = static_cast<int>(ws->b.size());
    std::vector<Tcl_Obj *> &items = ws->items;
    items.clear();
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
    Workspace *ws = GetWorkspace(info->interp);
    if (BlocksOfLists(info, ws, a, b) != TCL_OK) {
	return TCL_ERROR;
    }
    const std::vector<Opcode> &opcodes = ws->opcodes;
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    if (opcodes.size() > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"the opcode list would be too large", -1));
	return TCL_ERROR;
    }

    std::vector<Tcl_Obj *> &items = ws->items;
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
