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
 *	b indexed (no popularity rule), the units numbered by their keys
 *	(NumberByKeys), and without the record's index.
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
    PrepareRun(run, a, b, false, true);
    PrepareSearch(run);
    ws->blocks.clear();
    Helper(run, 0, run->lena, 0, run->lenb, &ws->blocks);
}

/*
 *----------------------------------------------------------------------
 *
 * FindUnitBlocksIn --
 *
 *	The search of the last FindUnitBlocks run again, on the ranges
 *	[alo, ahi) of a and [blo, bhi) of b alone.
 *
 * Results:
 *	The matching blocks of the ranges, in ascending order, appended to
 *	blocks.
 *
 *----------------------------------------------------------------------
 */

void
FindUnitBlocksIn(
    Workspace *ws,
    int alo,
    int ahi,
    int blo,
    int bhi,
    std::pmr::vector<Block> *blocks)
{
    if (alo < ahi && blo < bhi) {
	Helper(ws->run, alo, ahi, blo, bhi, blocks);
    }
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
