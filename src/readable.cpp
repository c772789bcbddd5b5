/*
 * readable.cpp --
 *
 *	The alignment of "tagdelta markup" (and of "tagdelta alignment",
 *	lists.cpp, which gives it to scripts). The texts are cut into units
 *	(units.cpp) and compared by what a reader sees of them, a word by
 *	its bytes and a tag by its key (a start tag whose class alone
 *	changed is the same unit), with the search of the matcher but
 *	no popularity rule: a word that occurs very often still anchors a
 *	match, so that a passage that occurs twice is not marked as removed
 *	and added again. Then, in turn:
 *
 *	- where two large parts traded places, a removed part and an added
 *	  part on either side of an unchanged stretch are aligned with each
 *	  other instead, where that marks fewer words (RepairSwaps,
 *	  swaps.cpp);
 *	- a replaced stretch with a short side is aligned anew for the most
 *	  units its sides have in common, which the longest runs may have
 *	  missed (RefineReplaced);
 *	- a stretch of changes whose unchanged runs are each shorter than a
 *	  change beside them is aligned anew in the same way, where that
 *	  marks fewer words (RefineWindows);
 *	- words that one side adds next to a stretch of tags and the other
 *	  removes on its far side are matched, and the tags changed
 *	  instead: a tag never keeps a word from its match (WordsOverTags);
 *	- a run that is only added or only removed and starts with the
 *	  closing punctuation that follows it is moved past it (SlideRuns);
 *	- a run that is only removed is moved across the same units at its
 *	  two ends to where it holds whole blocks, if it can be, so that
 *	  markup shows it as removed blocks (SlideToBlocks), and so is the
 *	  part of a replaced stretch's old side that holds whole blocks past
 *	  the words it replaces (SplitBlocksFromReplaced);
 *	- an unchanged island of one or two words between two larger changes
 *	  is made part of one change with both: a reader takes them as one
 *	  (MergeIslands).
 *
 *	The alignment of "tagdelta compare" is not this one: compare matches
 *	whole tokens of the token rule, byte for byte.
 */

#include "readable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <strings.h>

/*
 *----------------------------------------------------------------------
 *
 * MarkedWords --
 *
 *	The units that the changes among ops[0..count) mark that are words,
 *	not tags: those a reader sees marked.
 *
 *----------------------------------------------------------------------
 */

size_t
MarkedWords(
    const TokenList &a,
    const TokenList &b,
    const Opcode *ops,
    size_t count)
{
    size_t marked = 0;
    for (size_t n = 0; n < count; ++n) {
	if (ops[n].tag == OP_EQUAL) {
	    continue;
	}
	for (int i = ops[n].i1; i < ops[n].i2; ++i) {
	    marked += a[i].bytes[0] != '<';
	}
	for (int j = ops[n].j1; j < ops[n].j2; ++j) {
	    marked += b[j].bytes[0] != '<';
	}
    }
    return marked;
}

namespace {

/* An island this many units long at most may be merged... */
const int kIslandUnits = 2;
/* ...between two changes that each remove and add this many units. */
const int kChangeUnits = 8;

int
Changed(
    const Opcode &op)
{
    return (op.i2 - op.i1) + (op.j2 - op.j1);
}

/*
 * MergeIslands --
 *
 *	Makes each unchanged stretch of at most kIslandUnits units, all of
 *	them words, that stands between two changes which each remove and
 *	add at least kChangeUnits units, part of one change with both.
 */
void
MergeIslands(
    const TokenList &a,
    std::pmr::vector<Opcode> *opcodes)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    size_t out = 0;
    for (size_t n = 0; n < ops.size(); ++n) {
	const Opcode op = ops[n];
	bool merge = op.tag == OP_EQUAL && out > 0 && n + 1 < ops.size()
		&& op.i2 - op.i1 <= kIslandUnits
		&& ops[out - 1].tag != OP_EQUAL && ops[n + 1].tag != OP_EQUAL
		&& Changed(ops[out - 1]) >= kChangeUnits
		&& Changed(ops[n + 1]) >= kChangeUnits;
	for (int i = op.i1; merge && i < op.i2; ++i) {
	    merge = a[i].bytes[0] != '<';
	}
	if (merge) {
	    Opcode &change = ops[out - 1];
	    change.tag = OP_REPLACE;
	    change.i2 = ops[n + 1].i2;
	    change.j2 = ops[n + 1].j2;
	    ++n;
	    continue;
	}
	ops[out++] = op;
    }
    ops.resize(out);
}

/* A replaced stretch whose shorter side has at most this many units is
 * aligned anew, for the longest common subsequence of its two sides. */
const int kRefineUnits = 64;

/*
 * Appends to out the edit operations of the replaced stretch op, aligned
 * by a longest common subsequence of its two sides (fa, fb the unit
 * numbers), found with the table of the lengths of all pairs of
 * suffixes; table is the memory for it.
 */
void
RefineStretch(
    const Opcode &op,
    const int *fa,
    const int *fb,
    std::pmr::vector<uint16_t> *table,
    std::pmr::vector<Opcode> *out)
{
    const int n = op.i2 - op.i1, m = op.j2 - op.j1;
    const size_t width = static_cast<size_t>(m) + 1;
    table->assign((static_cast<size_t>(n) + 1) * width, 0);
    uint16_t *t = table->data();
    for (int x = n - 1; x >= 0; --x) {
	for (int y = m - 1; y >= 0; --y) {
	    uint16_t &cell = t[x * width + y];
	    if (fa[op.i1 + x] == fb[op.j1 + y]) {
		cell = t[(x + 1) * width + y + 1] + 1;
	    } else {
		cell = std::max(t[(x + 1) * width + y], t[x * width + y + 1]);
	    }
	}
    }
    int x = 0, y = 0, cx = 0, cy = 0;
    auto change = [&]() {
	if (cx < x || cy < y) {
	    const OpTag tag = (cx < x && cy < y) ? OP_REPLACE
		    : (cx < x) ? OP_DELETE : OP_INSERT;
	    out->push_back({tag, op.i1 + cx, op.i1 + x, op.j1 + cy,
		    op.j1 + y});
	}
    };
    while (x < n || y < m) {
	if (x < n && y < m && fa[op.i1 + x] == fb[op.j1 + y]
		&& t[x * width + y] == t[(x + 1) * width + y + 1] + 1) {
	    change();
	    const int ex = x, ey = y;
	    while (x < n && y < m && fa[op.i1 + x] == fb[op.j1 + y]
		    && t[x * width + y] == t[(x + 1) * width + y + 1] + 1) {
		++x;
		++y;
	    }
	    out->push_back({OP_EQUAL, op.i1 + ex, op.i1 + x, op.j1 + ey,
		    op.j1 + y});
	    cx = x;
	    cy = y;
	} else if (y >= m || (x < n
		&& t[(x + 1) * width + y] >= t[x * width + y + 1])) {
	    ++x;
	} else {
	    ++y;
	}
    }
    change();
}

/*
 * Joins neighbouring operations of one kind, equal or change, so that the
 * operations alternate as those of getopcodes do: a refined stretch may
 * begin or end with units in common.
 */
void
Coalesce(
    std::pmr::vector<Opcode> *opcodes)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    size_t out = 0;
    for (size_t n = 0; n < ops.size(); ++n) {
	const Opcode op = ops[n];
	if (out > 0 && (ops[out - 1].tag == OP_EQUAL) == (op.tag == OP_EQUAL)) {
	    Opcode &last = ops[out - 1];
	    last.i2 = op.i2;
	    last.j2 = op.j2;
	    if (last.tag != OP_EQUAL) {
		last.tag = (last.i1 < last.i2 && last.j1 < last.j2) ? OP_REPLACE
			: (last.i1 < last.i2) ? OP_DELETE : OP_INSERT;
	    }
	    continue;
	}
	ops[out++] = op;
    }
    ops.resize(out);
}

/*
 * RefineReplaced --
 *
 *	The longest-run search leaves a replaced stretch wherever no run of
 *	it is the longest of its range, though its sides may still share
 *	units. Each replaced stretch whose shorter side has at most
 *	kRefineUnits units is aligned anew by a longest common subsequence
 *	of its sides. The table of such a stretch has at most kRefineUnits
 *	times its length cells, and the stretches are disjoint: the work
 *	stays linear in the lengths of the texts.
 */
void
RefineReplaced(
    const int *fa,
    const int *fb,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::memory_resource *tables)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    std::pmr::vector<Opcode> out(tables);
    std::pmr::vector<uint16_t> table(tables);
    out.reserve(ops.size());
    for (const Opcode &op : ops) {
	if (op.tag != OP_REPLACE
		|| std::min(op.i2 - op.i1, op.j2 - op.j1) > kRefineUnits
		|| std::max(op.i2 - op.i1, op.j2 - op.j1) >= UINT16_MAX) {
	    out.push_back(op);
	    continue;
	}
	RefineStretch(op, fa, fb, &table, &out);
    }
    ops.assign(out.begin(), out.end());
    Coalesce(&ops);
}

/* A window of changes is aligned anew only while the tables of all
 * windows together hold at most kWindowCellsPerUnit cells for each unit
 * of the texts, and kWindowCells more... */
const size_t kWindowCellsPerUnit = 16;
const size_t kWindowCells = size_t(1) << 20;
/* ...and no one table more than this. */
const size_t kWindowTableCells = size_t(1) << 22;


/*
 * RefineWindows --
 *
 *	The longest runs can keep a run whole where more units would match
 *	across it: in a table whose rows were reversed, one row is kept and
 *	the rows around it are replaced wholesale, though their cells share
 *	most words with rows on the other side. A window here is a stretch of
 *	the operations from a change to a change in which every unchanged
 *	stretch is shorter than a change next to it. Each window is aligned
 *	anew by a longest common subsequence of its two sides, and that
 *	alignment is kept where it marks fewer words.
 *
 *	The tables are bounded as a whole by the length of the texts (a
 *	window past the bound keeps its alignment), so the work stays linear.
 */
void
RefineWindows(
    const TokenList &a,
    const TokenList &b,
    const int *fa,
    const int *fb,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::memory_resource *tables)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    size_t budget = kWindowCellsPerUnit * (a.size() + b.size())
	    + kWindowCells;
    std::pmr::vector<Opcode> out(tables), refined(tables);
    std::pmr::vector<uint16_t> table(tables);
    out.reserve(ops.size());
    size_t n = 0;
    while (n < ops.size()) {
	/* A window starts at a change and takes in an unchanged stretch and
	 * the change after it while the stretch is the shorter. */
	size_t last = n;
	if (ops[n].tag != OP_EQUAL) {
	    while (last + 2 < ops.size() && ops[last + 2].tag != OP_EQUAL) {
		const Opcode &gap = ops[last + 1];
		const int longer = std::max(Changed(ops[last]),
			Changed(ops[last + 2]));
		if (gap.i2 - gap.i1 >= longer) {
		    break;
		}
		last += 2;
	    }
	}
	if (last == n) {
	    out.push_back(ops[n++]);
	    continue;
	}
	const Opcode window = {OP_REPLACE, ops[n].i1, ops[last].i2,
		ops[n].j1, ops[last].j2};
	const size_t rows = static_cast<size_t>(window.i2 - window.i1) + 1;
	const size_t columns = static_cast<size_t>(window.j2 - window.j1) + 1;
	const size_t cells = rows * columns;
	if (cells <= budget && cells <= kWindowTableCells) {
	    budget -= cells;
	    refined.clear();
	    RefineStretch(window, fa, fb, &table, &refined);
	    if (MarkedWords(a, b, refined.data(), refined.size())
		    < MarkedWords(a, b, ops.data() + n, last + 1 - n)) {
		out.insert(out.end(), refined.begin(), refined.end());
		n = last + 1;
		continue;
	    }
	}
	out.insert(out.end(), ops.begin() + n, ops.begin() + last + 1);
	n = last + 1;
    }
    ops.assign(out.begin(), out.end());
    Coalesce(&ops);
}

/*
 * Is the unit a tag that shows nothing of its own: not an image, a
 * diagram, embedded content, a form control or a rule, which a reader
 * sees as a word is seen? A comment or a doctype shows nothing either.
 */
bool
ShowsNothing(
    const TokenText &unit)
{
    static const char *const shown[] = {
	"img", "svg", "math", "picture", "video", "audio", "iframe",
	"object", "embed", "canvas", "input", "button", "select",
	"textarea", "hr"
    };
    if (unit.bytes[0] != '<') {
	return false;
    }
    const char *p = unit.bytes + 1, *stop = unit.bytes + unit.length;
    if (p < stop && *p == '/') {
	++p;
    }
    const char *start = p;
    while (p < stop && std::isalnum(static_cast<unsigned char>(*p))) {
	++p;
    }
    for (const char *name : shown) {
	const size_t n = std::strlen(name);
	if (static_cast<size_t>(p - start) == n
		&& strncasecmp(start, name, n) == 0) {
	    return false;
	}
    }
    return true;
}

/* At most this many units that one side adds and the other removes
 * across a stretch of tags are matched there. */
const int kAcrossTags = 8;

/*
 * The most units, at most kAcrossTags, that end the units x[xFrom, xTo)
 * and start the units y[yFrom, yTo) alike (by their numbers), and, in
 * *words, how many of those are words (units of text, which units
 * tells).
 */
int
SharedAcross(
    const int *x,
    int xFrom,
    int xTo,
    const int *y,
    int yFrom,
    int yTo,
    const TokenList &units,
    int *words)
{
    *words = 0;
    for (int k = std::min({kAcrossTags, xTo - xFrom, yTo - yFrom}); k > 0;
	    --k) {
	if (std::equal(x + xTo - k, x + xTo, y + yFrom)) {
	    for (int t = yFrom; t < yFrom + k; ++t) {
		*words += units[t].bytes[0] != '<';
	    }
	    return k;
	}
    }
    return 0;
}

/* The change of the units a[i1, i2) for b[j1, j2), tagged by its sides. */
Opcode
ChangeOf(
    int i1,
    int i2,
    int j1,
    int j2)
{
    const OpTag tag = (i1 < i2 && j1 < j2) ? OP_REPLACE
	    : (i1 < i2) ? OP_DELETE : OP_INSERT;
    return {tag, i1, i2, j1, j2};
}

/*
 * WordsOverTags --
 *
 *	Reads the operations and the units and their numbers of both texts;
 *	writes the operations. Where an unchanged stretch of tags that show
 *	nothing (ShowsNothing) stands between a change that adds words
 *	before it and one that removes the same words after it, or removes
 *	them before it and adds them after it, the words are matched and
 *	the tags are changed instead: "A <em>login</em> shell" and "A
 *	<em>login shell</em>" keep "shell", which moved into the em, and
 *	change the end tag around it, so that markup shows it made italic,
 *	not added and removed. The units marked may grow (by the tags), the
 *	words marked shrink: to a reader, words count and tags are where
 *	they stand. A stretch of tags whose two changes could match words
 *	either way matches the more. Each stretch costs at most
 *	kAcrossTags squared comparisons.
 */
void
WordsOverTags(
    const TokenList &a,
    const TokenList &b,
    const int *fa,
    const int *fb,
    std::pmr::vector<Opcode> *opcodes)
{
    /* The stretch, its two changes: three operations become three, in
     * place, and equal and changed still alternate. */
    std::pmr::vector<Opcode> &ops = *opcodes;
    for (size_t n = 1; n + 1 < ops.size(); ++n) {
	const Opcode tags = ops[n], before = ops[n - 1], after = ops[n + 1];
	bool across = tags.tag == OP_EQUAL && before.tag != OP_EQUAL
		&& after.tag != OP_EQUAL;
	for (int i = tags.i1; across && i < tags.i2; ++i) {
	    across = ShowsNothing(a[i]);
	}
	if (!across) {
	    continue;
	}
	/* Added before the tags and removed after them... */
	int addedWords, removedWords;
	const int added = SharedAcross(fb, before.j1, before.j2, fa,
		after.i1, after.i2, a, &addedWords);
	/* ...or removed before them and added after them. */
	const int removed = SharedAcross(fa, before.i1, before.i2, fb,
		after.j1, after.j2, b, &removedWords);
	if (addedWords == 0 && removedWords == 0) {
	    continue;
	}
	if (addedWords >= removedWords) {
	    const int k = added;
	    ops[n - 1] = ChangeOf(before.i1, tags.i2, before.j1,
		    before.j2 - k);
	    ops[n] = {OP_EQUAL, after.i1, after.i1 + k, before.j2 - k,
		    before.j2};
	    ops[n + 1] = ChangeOf(after.i1 + k, after.i2, tags.j1, after.j2);
	} else {
	    const int k = removed;
	    ops[n - 1] = ChangeOf(before.i1, before.i2 - k, before.j1,
		    tags.j2);
	    ops[n] = {OP_EQUAL, before.i2 - k, before.i2, after.j1,
		    after.j1 + k};
	    ops[n + 1] = ChangeOf(tags.i1, after.i2, after.j1 + k, after.j2);
	}
    }
}

/* Is the unit a closing punctuation mark (units.cpp) */
bool
IsClosing(
    const TokenText &unit)
{
    return unit.length == 1 && ClosesWord(
	    static_cast<unsigned char>(unit.bytes[0]));
}

/*
 * SlideRuns --
 *
 *	Moves each run that is only added or only removed past the closing
 *	punctuation it starts with, where the same mark follows it: an added
 *	sentence after "end." is marked as "More to come." after "end.", not
 *	as ". More to come" after "end". The units marked stay as many.
 */
void
SlideRuns(
    const TokenList &a,
    const TokenList &b,
    const int *fa,
    const int *fb,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::memory_resource *tables)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    std::pmr::vector<Opcode> out(tables);
    out.reserve(ops.size() + 1);
    for (size_t n = 0; n < ops.size(); ++n) {
	Opcode op = ops[n];
	if (op.tag == OP_EQUAL && op.i1 == op.i2) {
	    continue;		/* Emptied by the slide before it. */
	}
	if ((op.tag == OP_INSERT || op.tag == OP_DELETE)
		&& n + 1 < ops.size() && ops[n + 1].tag == OP_EQUAL) {
	    Opcode &next = ops[n + 1];
	    const bool added = op.tag == OP_INSERT;
	    const TokenList &units = added ? b : a;
	    const int *numbers = added ? fb : fa;
	    int from = added ? op.j1 : op.i1, to = added ? op.j2 : op.i2;
	    int shift = 0;
	    while (shift < next.i2 - next.i1
		    && IsClosing(units[from + shift])
		    && numbers[from + shift] == numbers[to + shift]) {
		++shift;
	    }
	    if (shift > 0) {
		if (!out.empty() && out.back().tag == OP_EQUAL) {
		    out.back().i2 += shift;
		    out.back().j2 += shift;
		} else {
		    out.push_back({OP_EQUAL, op.i1, op.i1 + shift, op.j1,
			    op.j1 + shift});
		}
		op.i1 += shift;
		op.i2 += shift;
		op.j1 += shift;
		op.j2 += shift;
		next.i1 += shift;
		next.j1 += shift;
	    }
	}
	out.push_back(op);
    }
    ops.assign(out.begin(), out.end());
    Coalesce(&ops);
}


/* How far, in units, a removed run may slide to hold whole blocks. */
const int kBlockSlide = 64;

/*
 * BlockName --
 *
 *	The name of the block element whose start tag (end false) or end tag
 *	(end true) the unit is, in *name and *length; false for any other
 *	unit. Blocks are the elements that markup writes as removed blocks.
 */
bool
BlockName(
    const TokenText &unit,
    bool end,
    const char **name,
    size_t *length)
{
    static const char *const blocks[] = {
	"p", "li", "tr", "dt", "dd", "pre", "h1", "h2", "h3", "h4", "h5",
	"h6", "div", "section", "article", "aside", "blockquote", "figure",
	"header", "footer", "nav", "ul", "ol", "dl", "table"
    };
    const char *p = unit.bytes, *stop = unit.bytes + unit.length;
    if (unit.length < 3 || *p++ != '<' || (end && *p++ != '/')) {
	return false;
    }
    const char *start = p;
    while (p < stop && std::isalnum(static_cast<unsigned char>(*p))) {
	++p;
    }
    if (p == stop || (*p != '>' && !(!end && (*p == ' ' || *p == '\t'
	    || *p == '\n' || *p == '\r' || *p == '\f' || *p == '/')))) {
	return false;
    }
    for (const char *block : blocks) {
	const size_t n = std::strlen(block);
	if (static_cast<size_t>(p - start) == n
		&& strncasecmp(start, block, n) == 0) {
	    *name = block;
	    *length = n;
	    return true;
	}
    }
    return false;
}

/* Do the units [from, to) of a text start with a block's start tag and end
 * with a block's end tag (a term's and a definition's, say)? markup finds
 * out whether they hold whole blocks. */
bool
HoldsBlocks(
    const TokenList &units,
    int from,
    int to)
{
    const char *name;
    size_t length;
    return to - from >= 2 && BlockName(units[from], false, &name, &length)
	    && BlockName(units[to - 1], true, &name, &length);
}

/*
 * SlideToBlocks --
 *
 *	Moves each run that is only removed, and does not hold whole blocks
 *	as it stands, across the unchanged units either side that it may
 *	move across (units of the same key at its two ends), to the nearest place
 *	where it does: "item </li><li> two" removed from "one item </li><li>
 *	two item </li>" becomes "<li> two item </li>", which markup shows as
 *	a removed item. The units marked stay the same.
 */
void
SlideToBlocks(
    const TokenList &a,
    const int *fa,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::memory_resource *tables)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    std::pmr::vector<Opcode> out(tables);
    out.reserve(ops.size() + 1);
    for (size_t n = 0; n < ops.size(); ++n) {
	Opcode op = ops[n];
	if (op.tag == OP_EQUAL && op.i1 == op.i2) {
	    continue;		/* Emptied by the slide before it. */
	}
	if (op.tag != OP_DELETE || HoldsBlocks(a, op.i1, op.i2)) {
	    out.push_back(op);
	    continue;
	}
	Opcode *before = (!out.empty() && out.back().tag == OP_EQUAL)
		? &out.back() : nullptr;
	Opcode *after = (n + 1 < ops.size() && ops[n + 1].tag == OP_EQUAL)
		? &ops[n + 1] : nullptr;
	const int forward = after ? std::min(kBlockSlide, after->i2 - after->i1)
		: 0;
	const int back = before ? std::min(kBlockSlide,
		before->i2 - before->i1) : 0;
	int shift = 0;
	bool right = true, left = true;
	for (int s = 1; s <= std::max(forward, back) && shift == 0; ++s) {
	    right = right && s <= forward
		    && fa[op.i1 + s - 1] == fa[op.i2 + s - 1];
	    left = left && s <= back
		    && fa[op.i1 - s] == fa[op.i2 - s];
	    if (right && HoldsBlocks(a, op.i1 + s, op.i2 + s)) {
		shift = s;
	    } else if (left && HoldsBlocks(a, op.i1 - s, op.i2 - s)) {
		shift = -s;
	    }
	    if (!right && !left) {
		break;
	    }
	}
	if (shift > 0) {
	    if (before != nullptr) {
		before->i2 += shift;
		before->j2 += shift;
	    } else {
		out.push_back({OP_EQUAL, op.i1, op.i1 + shift, op.j1,
			op.j1 + shift});
	    }
	    after->i1 += shift;
	    after->j1 += shift;
	} else if (shift < 0) {
	    before->i2 += shift;
	    before->j2 += shift;
	    if (before->i1 == before->i2) {
		out.pop_back();
	    }
	}
	op.i1 += shift;
	op.i2 += shift;
	op.j1 += shift;
	op.j2 += shift;
	out.push_back(op);
	if (shift < 0) {
	    if (after != nullptr) {
		after->i1 += shift;
		after->j1 += shift;
	    } else {
		out.push_back({OP_EQUAL, op.i2, op.i2 - shift, op.j2,
			op.j2 - shift});
	    }
	}
    }
    ops.assign(out.begin(), out.end());
    Coalesce(&ops);
}

/*
 * Where the removed part of a replaced stretch op ends, and by how much it
 * moves: the old side's units [x, op.i2) hold whole blocks once moved by
 * *shift units to the right (within the room of the unchanged units
 * after it), the same units at their two ends; *x the smallest such, for
 * the longest removed part, past at least one unit that op replaces.
 * False for none.
 */
bool
TrailingBlocks(
    const TokenList &a,
    const int *fa,
    const Opcode &op,
    int room,
    int *x,
    int *shift)
{
    const int reach = std::min(kBlockSlide, room - 1);
    for (int from = op.i1 + 1; from + 2 <= op.i2; ++from) {
	for (int s = 1; s <= reach && fa[from + s - 1] == fa[op.i2 + s - 1];
		++s) {
	    if (HoldsBlocks(a, from + s, op.i2 + s)) {
		*x = from;
		*shift = s;
		return true;
	    }
	}
    }
    return false;
}

/* The same for a removed part [op.i1, *x) moved *shift units to the left,
 * *x the largest such: TrailingBlocks read from the other end, kept as a
 * mirror of it rather than one procedure over a direction, whose indices
 * would read far worse. */
bool
LeadingBlocks(
    const TokenList &a,
    const int *fa,
    const Opcode &op,
    int room,
    int *x,
    int *shift)
{
    const int reach = std::min(kBlockSlide, room - 1);
    for (int to = op.i2 - 1; to - 2 >= op.i1; --to) {
	for (int s = 1; s <= reach && fa[to - s] == fa[op.i1 - s]; ++s) {
	    if (HoldsBlocks(a, op.i1 - s, to - s)) {
		*x = to;
		*shift = s;
		return true;
	    }
	}
    }
    return false;
}

/*
 * SplitBlocksFromReplaced --
 *
 *	Reads the operations and the old text's units; writes the
 *	operations. A replaced stretch whose old side holds whole blocks
 *	past the units it replaces, once moved across units of the same key
 *	in the unchanged stretch beside it, is cut in two: the replaced units and
 *	the blocks removed on their own. Rows "Alpha first row text", "Beta
 *	second row text" and "Gamma ..." made "Alpha first row words" and
 *	"Gamma ..." replace "text" by "words" and remove the row of Beta,
 *	not "text Beta second row text" in Alpha's cell; markup writes that
 *	row as a removed row. The units marked stay the same. The removed
 *	part is the longest that holds blocks, after the replaced units
 *	(moved right) or, where none is, before them (moved left); each
 *	unit of a replaced stretch is tried against at most kBlockSlide of
 *	the units beside it, so the work stays linear.
 */
void
SplitBlocksFromReplaced(
    const TokenList &a,
    const int *fa,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::memory_resource *tables)
{
    std::pmr::vector<Opcode> &ops = *opcodes;
    std::pmr::vector<Opcode> out(tables);
    bool split = false;		/* Is out the operations so far (from the
				 * first stretch cut on)? */
    for (size_t n = 0; n < ops.size(); ++n) {
	const Opcode op = ops[n];
	Opcode *before = split ? (out.empty() ? nullptr : &out.back())
		: (n > 0 ? &ops[n - 1] : nullptr);
	Opcode *after = n + 1 < ops.size() ? &ops[n + 1] : nullptr;
	before = (before != nullptr && before->tag == OP_EQUAL) ? before
		: nullptr;
	after = (after != nullptr && after->tag == OP_EQUAL) ? after : nullptr;
	int x = 0, s = 0;
	bool trailing = false, leading = false;
	if (op.tag == OP_REPLACE && op.i2 - op.i1 >= 3) {
	    trailing = after != nullptr
		    && TrailingBlocks(a, fa, op, after->i2 - after->i1, &x, &s);
	    leading = !trailing && before != nullptr
		    && LeadingBlocks(a, fa, op, before->i2 - before->i1, &x, &s);
	}
	if ((trailing || leading) && !split) {
	    out.reserve(ops.size() + ops.size() / 8 + 2);
	    out.assign(ops.begin(), ops.begin() + n);
	    before = before != nullptr ? &out.back() : nullptr;
	    split = true;
	}
	/* The unchanged stretches beside stay nonempty (TrailingBlocks,
	 * LeadingBlocks), so equal and changed still alternate. */
	if (trailing) {
	    out.push_back({OP_REPLACE, op.i1, x, op.j1, op.j2});
	    out.push_back({OP_EQUAL, x, x + s, op.j2, op.j2 + s});
	    out.push_back({OP_DELETE, x + s, op.i2 + s, op.j2 + s, op.j2 + s});
	    after->i1 += s;
	    after->j1 += s;
	} else if (leading) {
	    before->i2 -= s;
	    before->j2 -= s;
	    out.push_back({OP_DELETE, op.i1 - s, x - s, op.j1 - s, op.j1 - s});
	    out.push_back({OP_EQUAL, x - s, x, op.j1 - s, op.j1});
	    out.push_back({OP_REPLACE, x, op.i2, op.j1, op.j2});
	} else if (split) {
	    out.push_back(op);
	}
    }
    if (split) {
	ops.assign(out.begin(), out.end());
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * AlignUnits --
 *
 *	Finds the edit operations over the units ws->a and ws->b of two
 *	texts, as described at the top of this file: the units are numbered
 *	by their keys (NumberByKeys), and every later pass compares
 *	numbers.
 *
 * Results:
 *	ws->opcodes: the edit operations; the units' numbers
 *	(TokenNumbers).
 *
 *----------------------------------------------------------------------
 */

void
AlignUnits(
    Workspace *ws)
{
    FindUnitBlocks(ws, ws->a, ws->b);
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    const int *fa, *fb;
    size_t count;
    TokenNumbers(ws, &fa, &fb, &count);
    RepairSwaps(ws);
    RefineReplaced(fa, fb, &ws->opcodes, ws->tables);
    RefineWindows(ws->a, ws->b, fa, fb, &ws->opcodes, ws->tables);
    WordsOverTags(ws->a, ws->b, fa, fb, &ws->opcodes);
    SlideRuns(ws->a, ws->b, fa, fb, &ws->opcodes, ws->tables);
    SlideToBlocks(ws->a, fa, &ws->opcodes, ws->tables);
    SplitBlocksFromReplaced(ws->a, fa, &ws->opcodes, ws->tables);
    MergeIslands(ws->a, &ws->opcodes);
}

/*
 *----------------------------------------------------------------------
 *
 * ScanTokens --
 *
 *	The tokens that the HTML scan reads for the old text (second false)
 *	or the new text (second true) of the readable alignment diff, whose bytes
 *	are text: its units, the last unit of a word with the whitespace
 *	byte after it, and every other whitespace byte a token of its own,
 *	as the token rule cuts whitespace; each no-break space between
 *	units (NoBreakSpaceLength) is a token of its own too, which the HTML
 *	scan reads as text with words, as it reads any other text byte.
 *
 * Results:
 *	scan: the tokens and their numbers, those of the units,
 *	scan->whitespace, one above them all, for whitespace bytes, and
 *	scan->noBreakSpace, one above that, for no-break spaces.
 *
 *----------------------------------------------------------------------
 */

void
ScanTokens(
    const Diff &diff,
    bool second,
    ReadableScan *scan)
{
    const TokenList &units = second ? *diff.b : *diff.a;
    const int *numbers = second ? diff.bnumbers : diff.anumbers;
    const char *text = second ? diff.btext : diff.atext;
    const size_t length = second ? diff.blength : diff.alength;
    const int whitespace = static_cast<int>(diff.numbers);
    scan->whitespace = whitespace;
    scan->noBreakSpace = whitespace + 1;
    TokenList &tokens = scan->tokens;
    std::pmr::vector<int> &numbered = scan->numbers;
    tokens.clear();
    numbered.clear();
    tokens.reserve(units.size() + units.size() / 4 + 16);
    numbered.reserve(tokens.capacity());

    const char *at = text, *end = text + length;
    auto spaces = [&](const char *to) {
	while (at < to) {
	    const int space = NoBreakSpaceLength(
		    reinterpret_cast<const unsigned char *>(at),
		    reinterpret_cast<const unsigned char *>(to));
	    if (space > 0) {
		tokens.push_back({at, space});
		numbered.push_back(whitespace + 1);
		at += space;
	    } else {
		tokens.push_back({at, 1});
		numbered.push_back(whitespace);
		++at;
	    }
	}
    };
    for (size_t k = 0; k < units.size(); ++k) {
	const TokenText &u = units[k];
	spaces(u.bytes);
	Tcl_Size n = u.length;
	if (u.bytes[0] != '<' && u.bytes + n < end
		&& IsWhitespaceByte(static_cast<unsigned char>(u.bytes[n]))) {
	    ++n;
	}
	tokens.push_back({u.bytes, n});
	numbered.push_back(numbers[k]);
	at = u.bytes + n;
    }
    spaces(end);
}

