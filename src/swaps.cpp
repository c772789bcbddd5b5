/*
 * swaps.cpp --
 *
 *	The repair of a swap in markup's alignment (readable.cpp). The
 *	longest-run search matches the longest run first; where two large
 *	parts of a page trade places (a sidebar moved from after the content
 *	to before it), the part that moved is often that run, and the other,
 *	lightly edited but cut into shorter runs, then lies before it on one
 *	side and after it on the other: all of it comes out removed and added
 *	again. Here a large removed part and a large added part on either
 *	side of an unchanged stretch are aligned with each other instead, and
 *	the stretch given up, where that marks fewer words.
 */

#include "readable.h"

#include <algorithm>

namespace {

/* A part takes part in a swap when it removes, or adds, this many words. */
const size_t kSwapWords = 40;
/* At most this many pairs of parts are searched anew in one text. */
const int kSwapRepairs = 4;
/* An unchanged run joins the changes on its two sides into one part when
 * it is one unit long, or this many times shorter than each of them (the
 * part so far, the change after it). */
const int kPartGapRatio = 4;

/* Two neighbouring large parts, parts[part] and parts[part + 1], that
 * cross: the earlier removes many words and the later adds many
 * (removedFirst), or the other way round (addedFirst); size, the fewer
 * words of the two crossing sides. */
struct Pair {
    size_t part;
    size_t size;
    bool removedFirst, addedFirst;
};

/* The operations ops[first..last] that repaired[from..to) replace. */
struct Repair {
    size_t first, last;
    size_t from, to;
};

/* A run of changes that a reader takes as one: ops[first..last], with
 * the words its changes remove and add. */
struct Part {
    size_t first, last;
    size_t removed, added;
};

int
ChangedUnits(
    const Opcode &op)
{
    return (op.i2 - op.i1) + (op.j2 - op.j1);
}

size_t
Words(
    const TokenList &units,
    int from,
    int to)
{
    size_t words = 0;
    for (int k = from; k < to; ++k) {
	words += units[k].bytes[0] != '<';
    }
    return words;
}

/*
 * The parts of ops that remove or add at least kSwapWords words, in order.
 */
void
LargeParts(
    const TokenList &a,
    const TokenList &b,
    const std::pmr::vector<Opcode> &ops,
    std::pmr::vector<Part> *parts)
{
    parts->clear();
    size_t n = 0;
    while (n < ops.size()) {
	if (ops[n].tag == OP_EQUAL) {
	    ++n;
	    continue;
	}
	Part part = {n, n, 0, 0};
	int changed = ChangedUnits(ops[n]);
	while (part.last + 2 < ops.size()
		&& ops[part.last + 2].tag != OP_EQUAL) {
	    const Opcode &gap = ops[part.last + 1];
	    const int units = gap.i2 - gap.i1;
	    const int next = ChangedUnits(ops[part.last + 2]);
	    if (units > 1 && units * kPartGapRatio > std::min(changed, next)) {
		break;
	    }
	    changed += next;
	    part.last += 2;
	}
	for (size_t k = part.first; k <= part.last; k += 2) {
	    part.removed += Words(a, ops[k].i1, ops[k].i2);
	    part.added += Words(b, ops[k].j1, ops[k].j2);
	}
	if (part.removed >= kSwapWords || part.added >= kSwapWords) {
	    parts->push_back(part);
	}
	n = part.last + 1;
    }
}

/*
 * Appends to out the edit operations over the region [alo, ahi) of a and
 * [blo, bhi) of b that keep the blocks (ascending, inside the region) and
 * change the rest.
 */
void
RegionOpcodes(
    const std::pmr::vector<Block> &blocks,
    int alo,
    int ahi,
    int blo,
    int bhi,
    std::pmr::vector<Opcode> *out)
{
    int i = alo, j = blo;
    for (size_t n = 0; n <= blocks.size(); ++n) {
	const Block block = (n < blocks.size()) ? blocks[n]
		: Block{ahi, bhi, 0};
	if (i < block.i || j < block.j) {
	    const OpTag tag = (i < block.i && j < block.j) ? OP_REPLACE
		    : (i < block.i) ? OP_DELETE : OP_INSERT;
	    out->push_back({tag, i, block.i, j, block.j});
	}
	i = block.i + block.size;
	j = block.j + block.size;
	if (block.size != 0) {
	    out->push_back({OP_EQUAL, block.i, i, block.j, j});
	}
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * RepairSwaps --
 *
 *	Looks at each two neighbouring large parts of the alignment (those
 *	that remove or add at least kSwapWords words; a part is a run of
 *	changes whose unchanged runs are short against the changes beside
 *	them) where the earlier removes many words and the later adds many,
 *	or the other way round. The earlier part's side that removes (or
 *	adds) is searched anew against the whole other side of the region
 *	from the earlier part to the later, then what is left past the last
 *	block found against the rest of the region; the stretch between the
 *	parts is given up. The new operations replace the region's where
 *	they mark fewer words.
 *
 *	At most kSwapRepairs pairs are searched, the largest first, and
 *	none that overlaps a pair already repaired, so that the work stays
 *	near linear; a text with no such pair pays for one pass over its
 *	operations.
 *
 * Results:
 *	ws->opcodes, repaired.
 *
 *----------------------------------------------------------------------
 */

void
RepairSwaps(
    Workspace *ws)
{
    std::pmr::vector<Opcode> &ops = ws->opcodes;
    std::pmr::vector<Part> parts(ws->tables);
    LargeParts(ws->a, ws->b, ops, &parts);
    if (parts.size() < 2) {
	return;
    }

    /* The pairs that cross, the largest first: a pair's size is the fewer
     * words of its two parts' crossing sides. */
    std::pmr::vector<Pair> pairs(ws->tables);
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
	const Part &p = parts[k], &q = parts[k + 1];
	const size_t removedFirst = std::min(p.removed, q.added);
	const size_t addedFirst = std::min(p.added, q.removed);
	if (std::max(removedFirst, addedFirst) >= kSwapWords) {
	    pairs.push_back({k, std::max(removedFirst, addedFirst),
		    removedFirst >= kSwapWords, addedFirst >= kSwapWords});
	}
    }
    std::stable_sort(pairs.begin(), pairs.end(),
	    [](const Pair &x, const Pair &y) { return x.size > y.size; });
    if (pairs.size() > static_cast<size_t>(kSwapRepairs)) {
	pairs.resize(kSwapRepairs);
    }

    std::pmr::vector<Opcode> repaired(ws->tables), region(ws->tables);
    std::pmr::vector<Repair> repairs(ws->tables);
    std::pmr::vector<Block> blocks(ws->tables);
    for (const Pair &pair : pairs) {
	const Part &p = parts[pair.part], &q = parts[pair.part + 1];
	bool overlaps = false;
	for (const Repair &r : repairs) {
	    overlaps = overlaps || (r.first <= q.last && p.first <= r.last);
	}
	if (overlaps) {
	    continue;
	}
	const int alo = ops[p.first].i1, ahi = ops[q.last].i2;
	const int blo = ops[p.first].j1, bhi = ops[q.last].j2;
	const int pa = ops[p.last].i2, pb = ops[p.last].j2;
	size_t fewest = MarkedWords(ws->a, ws->b, ops.data() + p.first,
		q.last + 1 - p.first);
	const size_t from = repaired.size();
	for (int way = 0; way < 2; ++way) {
	    if (!(way == 0 ? pair.removedFirst : pair.addedFirst)) {
		continue;
	    }
	    blocks.clear();
	    if (way == 0) {
		FindUnitBlocksIn(ws, alo, pa, blo, bhi, &blocks);
	    } else {
		FindUnitBlocksIn(ws, alo, ahi, blo, pb, &blocks);
	    }
	    int ei = alo, ej = blo;
	    if (!blocks.empty()) {
		ei = blocks.back().i + blocks.back().size;
		ej = blocks.back().j + blocks.back().size;
	    }
	    if (way == 0) {
		FindUnitBlocksIn(ws, pa, ahi, ej, bhi, &blocks);
	    } else {
		FindUnitBlocksIn(ws, ei, ahi, pb, bhi, &blocks);
	    }
	    region.clear();
	    RegionOpcodes(blocks, alo, ahi, blo, bhi, &region);
	    const size_t marked = MarkedWords(ws->a, ws->b, region.data(),
		    region.size());
	    if (marked < fewest) {
		fewest = marked;
		repaired.resize(from);
		repaired.insert(repaired.end(), region.begin(), region.end());
	    }
	}
	if (repaired.size() > from) {
	    repairs.push_back({p.first, q.last, from, repaired.size()});
	}
    }
    if (repairs.empty()) {
	return;
    }

    std::sort(repairs.begin(), repairs.end(),
	    [](const Repair &x, const Repair &y) { return x.first < y.first; });
    std::pmr::vector<Opcode> out(ws->tables);
    size_t copied = 0;
    for (const Repair &r : repairs) {
	out.insert(out.end(), ops.begin() + copied, ops.begin() + r.first);
	out.insert(out.end(), repaired.begin() + r.from,
		repaired.begin() + r.to);
	copied = r.last + 1;
    }
    out.insert(out.end(), ops.begin() + copied, ops.end());
    ops.assign(out.begin(), out.end());
}
