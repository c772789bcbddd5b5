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

#include "tagdelta.h"

#include <cstring>

namespace {

/*
 * A pending step of a matching-blocks run: search a pair of ranges, or
 * append a block found earlier (once the blocks to its left are in).
 */
struct PendingStep {
    bool isBlock;
    int alo, ahi, blo, bhi;	/* The ranges, or the block (alo, blo, ahi). */
};

Tcl_Obj *
NewBlock(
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
 *----------------------------------------------------------------------
 *
 * Helper --
 *
 *	Appends to info->matches the matching blocks of [alo, ahi) in a and
 *	[blo, bhi) in b, in ascending order.
 *
 *----------------------------------------------------------------------
 */

void
Helper(
    TagDeltaInfo *info,
    const MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi)
{
    std::vector<PendingStep> pending;
    pending.push_back({false, alo, ahi, blo, bhi});
    while (!pending.empty()) {
	PendingStep step = pending.back();
	pending.pop_back();
	if (step.isBlock) {
	    Tcl_ListObjAppendElement(nullptr, info->matches,
		    NewBlock(step.alo, step.blo, step.ahi));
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
 * Appends the opcode (tag, i1, i2, j1, j2) to the list answer; the opcode
 * is discarded if the append fails.
 */
int
AppendOpcode(
    Tcl_Interp *interp,
    Tcl_Obj *answer,
    const char *tag,
    int i1,
    int i2,
    int j1,
    int j2)
{
    Tcl_Obj *items[5] = {
	Tcl_NewStringObj(tag, -1), Tcl_NewIntObj(i1), Tcl_NewIntObj(i2),
	Tcl_NewIntObj(j1), Tcl_NewIntObj(j2)
    };
    Tcl_Obj *op = Tcl_NewListObj(5, items);
    Tcl_IncrRefCount(op);
    int status = Tcl_ListObjAppendElement(interp, answer, op);
    Tcl_DecrRefCount(op);
    return status;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReleaseIndex --
 *
 *	Releases the index lists held by the entries of info->b2j. The
 *	entries themselves stay; the caller deletes the table.
 *
 *----------------------------------------------------------------------
 */

void
ReleaseIndex(
    TagDeltaInfo *info)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->b2j, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	Tcl_DecrRefCount(static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ChainB --
 *
 *	Makes the record's index describe the list b: b2j maps each token
 *	text to the ascending list of its positions in b (a single position
 *	as a plain integer object), leaving out the popular tokens of a long
 *	list, which are collected in "popular". Nothing is done when b's
 *	string form equals the text indexed last.
 *
 *	Popular: in a list of n >= 200 tokens, a token with floor(n/100) + 2
 *	or more occurrences. The run of b prepared by PrepareRun has counted
 *	the occurrences and collected the positions of every other token, so
 *	each entry is made once, with its whole list.
 *
 *----------------------------------------------------------------------
 */

void
ChainB(
    TagDeltaInfo *info,
    Tcl_Obj *b,
    const MatchRun *run)
{
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(b, &length);

    /* By length and bytes: a text may hold a raw NUL byte. */
    if (info->cached_b != nullptr
	    && std::strlen(info->cached_b) == static_cast<size_t>(length)
	    && std::memcmp(info->cached_b, text, length) == 0) {
	return;
    }
    if (info->cached_b != nullptr) {
	Tcl_Free(info->cached_b);
    }
    info->cached_b = Tcl_Alloc(length + 1);
    std::memcpy(info->cached_b, text, length + 1);

    Tcl_DeleteHashTable(info->popular);
    Tcl_InitHashTable(info->popular, TCL_STRING_KEYS);
    ReleaseIndex(info);
    Tcl_DeleteHashTable(info->b2j);
    Tcl_InitHashTable(info->b2j, TCL_STRING_KEYS);

    std::vector<Tcl_Obj *> items;
    for (int id = 0; id < run->tokensOfB; ++id) {
	const char *key = run->texts[id].bytes;
	const int count = run->countInB[id];
	int isNew;
	if (count >= run->popularAt) {
	    Tcl_CreateHashEntry(info->popular, key, &isNew);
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
	Tcl_SetHashValue(Tcl_CreateHashEntry(info->b2j, key, &isNew), list);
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
 *	a message if a or b is not a list or holds a raw NUL byte, in which
 *	case the record is left as it was.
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
    Tcl_Interp *interp = info->interp;
    Tcl_Size lena, lenb;
    if (Tcl_ListObjLength(interp, a, &lena) != TCL_OK
	    || Tcl_ListObjLength(interp, b, &lenb) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<TokenText> atexts, btexts;
    if (ReadTexts(interp, a, "a", &atexts) != TCL_OK
	    || ReadTexts(interp, b, "b", &btexts) != TCL_OK) {
	return TCL_ERROR;
    }

    MatchRun run;
    PrepareRun(&run, atexts, btexts);
    ChainB(info, b, &run);

    info->matches = Tcl_NewListObj(0, nullptr);
    Helper(info, &run, 0, static_cast<int>(lena), 0, static_cast<int>(lenb));

    Tcl_Obj *sentinel = NewBlock(static_cast<int>(lena),
	    static_cast<int>(lenb), 0);
    Tcl_IncrRefCount(sentinel);
    int status = Tcl_ListObjAppendElement(interp, info->matches, sentinel);
    Tcl_DecrRefCount(sentinel);
    if (status != TCL_OK) {
	Tcl_IncrRefCount(info->matches);
	Tcl_DecrRefCount(info->matches);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, info->matches);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * GetOpcodes --
 *
 *	Turns the matching blocks of a and b into the edit operations that
 *	make b from a: each gap in front of a block becomes a "replace",
 *	"delete" or "insert", each block an "equal".
 *
 * Results:
 *	TCL_OK with the opcode list as the interpreter result, or TCL_ERROR
 *	with the message of the step that failed.
 *
 *----------------------------------------------------------------------
 */

int
GetOpcodes(
    TagDeltaInfo *info,
    Tcl_Obj *a,
    Tcl_Obj *b)
{
    static const char *const tags[] = {nullptr, "insert", "delete", "replace"};
    Tcl_Interp *interp = info->interp;
    Tcl_Obj *answer = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(answer);

    if (GetMatchingBlocks(info, a, b) != TCL_OK) {
	Tcl_DecrRefCount(answer);
	return TCL_ERROR;
    }
    Tcl_Obj *blocks = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(blocks);

    int status = TCL_OK;
    Tcl_Size nblocks;
    Tcl_Obj **blockv;
    int i = 0, j = 0;
    if (Tcl_ListObjGetElements(interp, blocks, &nblocks, &blockv) != TCL_OK) {
	status = TCL_ERROR;
	nblocks = 0;
    }
    for (Tcl_Size n = 0; n < nblocks && status == TCL_OK; ++n) {
	int v[3];
	for (int k = 0; k < 3 && status == TCL_OK; ++k) {
	    Tcl_Obj *item;
	    if (Tcl_ListObjIndex(interp, blockv[n], k, &item) != TCL_OK
		    || item == nullptr
		    || Tcl_GetIntFromObj(interp, item, &v[k]) != TCL_OK) {
		status = TCL_ERROR;
	    }
	}
	if (status != TCL_OK) {
	    break;
	}
	const int ai = v[0], bj = v[1], size = v[2];
	int tag = 0;
	if (i < ai && j < bj) {
	    tag = 3;
	} else if (i < ai) {
	    tag = 2;
	} else if (j < bj) {
	    tag = 1;
	}
	if (tag != 0) {
	    status = AppendOpcode(interp, answer, tags[tag], i, ai, j, bj);
	}
	i = ai + size;
	j = bj + size;
	if (status == TCL_OK && size != 0) {
	    status = AppendOpcode(interp, answer, "equal", ai, i, bj, j);
	}
    }

    if (status == TCL_OK) {
	Tcl_SetObjResult(interp, answer);
    }
    Tcl_DecrRefCount(blocks);
    Tcl_DecrRefCount(answer);
    return status;
}
