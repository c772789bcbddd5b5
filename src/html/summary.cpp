/*
 * summary.cpp --
 *
 *	The changes-only result of markup, written as a summary: each change
 *	in a block of its own, with a few words of the new text's unchanged
 *	context on either side, and a gap wherever unchanged words are left
 *	out:
 *
 *	    <div class="PREFIX-change PREFIX-in-li">two <del ...>old</del>
 *	    <ins ...>new</ins> words</div>
 *	    <p class="PREFIX-gap">&#8230;</p>
 *
 *	The marks are those of the full result, in its order, written by
 *	markup.cpp. The summary decides only what stands around them:
 *
 *	- A word is a run of bytes other than whitespace in the text that a
 *	  browser shows as running text; the tags of inline elements do not
 *	  cut a word, those of blocks, line breaks, scripts, styles, raw
 *	  text and excluded regions (select, svg, math, template) do, and
 *	  they bound a block of words as well. Context never crosses the
 *	  bounds of its block, and always takes whole words: a mark that
 *	  starts or ends inside a word brings the rest of the word along.
 *	- Marks whose contexts meet or overlap share one block, and so do
 *	  marks parted by line breaks alone (no word between): the breaks
 *	  are written in the block as br.
 *	- A block keeps the inline formatting of the new text (links, code,
 *	  emphasis and the like: IsKept), each tag written anew without
 *	  attributes, but for a link's target that can hold no script
 *	  (SafeHref), so that no script, style or event handler comes
 *	  along (a link opened again at a block's start keeps its target
 *	  only when that is plainly a valid URL: IsPlainUrl); whatever else stands in the context (other tags, comments,
 *	  images) is left out, its words kept. The elements open where a
 *	  block starts are opened again at its start, one of each name, as
 *	  far as a budget of the block's own size allows (so that the
 *	  summary stays in proportion to the texts however deep they nest),
 *	  and all that is open at its end is closed there, so that each
 *	  block is balanced.
 *	- A block names the element that its words stand in, when that is
 *	  a block of the page (a heading, a list item, a cell): the class
 *	  PREFIX-in-NAME, NAME the element's name.
 *
 *	The open elements come from a light model of the new text, walked
 *	once: the inline elements that the summary keeps (a formatting
 *	element stays open across blocks, as the browser rebuilds it; the
 *	others close with the block), and a stack of the blocks with the
 *	end tags that a new paragraph, list item, term, cell or row implies.
 *	It only names and reopens; the balance of a block never depends on
 *	it.
 */

#include "html.h"

#include <algorithm>
#include <cstring>

namespace {

/* How many inline elements the model follows open, and how many blocks
 * it keeps open: deeper ones are not followed. */
const int kOpenLimit = 32;
const size_t kBlockLimit = 64;

/* The bytes of tags a block may spend on reopening the elements open at
 * its start: this many, and as many more as the block shows of the new
 * text, and kReopenPerMark for each of its marks (ReopenedElements). */
const uint32_t kReopenFloor = 64;
const uint32_t kReopenPerMark = 32;

/* A word of the new text: bytes [start, end), in block block. */
struct Word {
    uint32_t start, end;
    uint32_t block;
};

/*
 *----------------------------------------------------------------------
 *
 * IsKept --
 *
 *	Is e an inline element whose tags the summary writes around its
 *	context? The formatting a reader sees, and the page's own ins and
 *	del, none of them obsolete or in need of an attribute.
 *
 *----------------------------------------------------------------------
 */

bool
IsKept(
    Element e)
{
    switch (e) {
    case EL_A: case EL_B: case EL_CODE: case EL_DEL: case EL_EM:
    case EL_I: case EL_INS: case EL_MARK: case EL_S: case EL_SMALL:
    case EL_STRONG: case EL_SUB: case EL_SUP: case EL_U:
	return true;
    default:
	return false;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * IsBound --
 *
 *	Does piece u (not text) cut the words and bound a block: anything
 *	but the tags of inline elements, comments and dropped bytes?
 *
 *----------------------------------------------------------------------
 */

bool
IsBound(
    const HtmlUnit &u)
{
    if (u.flags & UF_EXCLUDED) {
	return true;
    }
    switch (u.kind) {
    case UNIT_START:
    case UNIT_ENDTAG: {
	const uint32_t f = ElementFlags(u.name);
	return !(f & EF_INLINE) || (f & (EF_RAW | EF_EXCLUDED))
		|| u.name == EL_BR;
    }
    case UNIT_COMMENT:
    case UNIT_DROPPED:
    case UNIT_SKIPPED:
	return false;
    default:
	return true;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PieceEnd, PieceAt --
 *
 *	Where piece k ends; the piece that holds byte offset (the last
 *	that starts at or before it).
 *
 *----------------------------------------------------------------------
 */

uint32_t
PieceEnd(
    const UnitList &units,
    size_t k)
{
    return (k + 1 < units.size()) ? units[k + 1].start : units[k].start;
}

size_t
PieceAt(
    const UnitList &units,
    uint32_t offset)
{
    const auto at = std::upper_bound(units.begin(), units.end(), offset,
	    [](uint32_t o, const HtmlUnit &u) { return o < u.start; });
    return (at == units.begin()) ? 0 : static_cast<size_t>(
	    at - units.begin() - 1);
}

/*
 * The inline elements open at a place, bottom first: what the model
 * follows, and what a block writes.
 */
struct OpenInline {
    SummaryOpen open[kOpenLimit];
    int depth = 0;
};

/*
 *----------------------------------------------------------------------
 *
 * WrittenHref --
 *
 *	Does the start tag of the kept element o keep its link's target,
 *	and which: one that SafeHref allows, where the new text's own start
 *	tag stands; where the block opens the link again (reopened), only a
 *	target that is plainly a valid URL (IsPlainUrl), since the full
 *	result has no tag there and a second copy of a target that is no
 *	valid URL would draw a checker's message of its own.
 *
 *----------------------------------------------------------------------
 */

bool
WrittenHref(
    const char *text,
    const SummaryOpen &o,
    bool reopened,
    const char **href,
    uint32_t *length)
{
    return o.element == EL_A && FindAttribute(text + o.tag, text + o.tagEnd,
	    "href", href, length) && SafeHref(*href, *length)
	    && (!reopened || IsPlainUrl(*href, *length));
}

/*
 *----------------------------------------------------------------------
 *
 * PutStartTag, PutEndTag --
 *
 *	Write the tags of a kept element: the start tag anew, without
 *	attributes but for the target of a link that WrittenHref keeps.
 *
 *----------------------------------------------------------------------
 */

void
PutStartTag(
    Output *out,
    const char *text,
    const SummaryOpen &o,
    bool reopened)
{
    const char *name = ElementName(o.element);
    Put(out, "<", 1);
    Put(out, name, std::strlen(name));
    const char *href;
    uint32_t length;
    if (WrittenHref(text, o, reopened, &href, &length)) {
	Put(out, " href=\"", 7);
	/* SafeHref leaves nothing to escape but a kept "&amp;"; escaped
	 * all the same, as every value of the old text is. */
	uint32_t from = 0;
	for (uint32_t k = 0; k < length; ++k) {
	    if (const Piece *escape = AttributeEscape(href, length, k)) {
		Put(out, href + from, k - from);
		Put(out, escape->bytes, escape->length);
		from = k + 1;
	    }
	}
	Put(out, href + from, length - from);
	Put(out, "\"", 1);
    }
    Put(out, ">", 1);
}

void
PutEndTag(
    Output *out,
    Element e)
{
    Put(out, "</", 2);
    Put(out, ElementName(e), std::strlen(ElementName(e)));
    Put(out, ">", 1);
}

/* How many bytes PutStartTag and PutEndTag write for the element o,
 * reopened. */
uint32_t
TagsLength(
    const char *text,
    const SummaryOpen &o)
{
    const uint32_t name = static_cast<uint32_t>(
	    std::strlen(ElementName(o.element)));
    uint32_t length = 2 + name + 3 + name;
    const char *href;
    uint32_t hrefLength;
    if (WrittenHref(text, o, true, &href, &hrefLength)) {
	length += 8 + hrefLength;
    }
    return length;
}

/*
 *----------------------------------------------------------------------
 *
 * InlineTag --
 *
 *	Follows a tag of a kept element (IsKept) in the open elements: a
 *	start tag opens it (an a first closes an open a, as the browser
 *	does), an end tag closes it with all opened after it, or does
 *	nothing when it is not open. With out, writes the tags that this
 *	opens and closes. The tag is bytes [u.start, end) of text.
 *
 *----------------------------------------------------------------------
 */

void
InlineTag(
    OpenInline *inl,
    const char *text,
    const HtmlUnit &u,
    uint32_t end,
    Output *out)
{
    auto closeThrough = [&](Element e) {
	int d = inl->depth;
	while (d > 0 && inl->open[d - 1].element != e) {
	    --d;
	}
	if (d == 0) {
	    return;
	}
	while (inl->depth >= d) {
	    const Element closed = inl->open[--inl->depth].element;
	    if (out != nullptr) {
		PutEndTag(out, closed);
	    }
	}
    };
    if (u.kind == UNIT_ENDTAG) {
	closeThrough(u.name);
	return;
    }
    if (u.name == EL_A) {
	closeThrough(EL_A);
    }
    if (inl->depth < kOpenLimit) {
	const SummaryOpen o = {u.name, u.start, end};
	inl->open[inl->depth++] = o;
	if (out != nullptr) {
	    PutStartTag(out, text, o, false);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * IsKeptTag --
 *
 *	Is piece u a start or end tag of a kept element, outside excluded
 *	regions?
 *
 *----------------------------------------------------------------------
 */

bool
IsKeptTag(
    const HtmlUnit &u)
{
    return (u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
	    && !(u.flags & UF_EXCLUDED) && IsKept(u.name);
}

/*
 *----------------------------------------------------------------------
 *
 * BlockTag --
 *
 *	Follows a tag of a block element in the model's stack of blocks:
 *	a start tag opens it, after closing what it implies closed (an
 *	open p before a block; the list item, term or definition, cell,
 *	row or table section before one of its own kind); an end tag
 *	closes the nearest open element of its name (any heading for a
 *	heading) with all opened after it. The inline elements that are
 *	not formatting close with any block tag.
 *
 *----------------------------------------------------------------------
 */

void
BlockTag(
    std::pmr::vector<Element> *blocks,
    OpenInline *inl,
    const HtmlUnit &u)
{
    const Element e = u.name;
    const uint32_t f = ElementFlags(e);
    int kept = 0;
    for (int d = 0; d < inl->depth; ++d) {
	if (ElementFlags(inl->open[d].element) & EF_FORMATTING) {
	    inl->open[kept++] = inl->open[d];
	}
    }
    inl->depth = kept;

    /* Closes the nearest open element that match accepts, unless one
     * that stop accepts comes first. */
    auto closeNearest = [&](auto match, auto stop) {
	for (size_t k = blocks->size(); k-- > 0;) {
	    if (match((*blocks)[k])) {
		blocks->resize(k);
		return;
	    }
	    if (stop((*blocks)[k])) {
		return;
	    }
	}
    };
    auto isTable = [](Element x) { return x == EL_TABLE; };
    if (u.kind == UNIT_ENDTAG) {
	const bool heading = (f & EF_HEADING) != 0;
	closeNearest([&](Element x) {
	    return x == e || (heading && (ElementFlags(x) & EF_HEADING));
	}, [](Element) { return false; });
	return;
    }
    if (f & (EF_VOID | EF_RAW | EF_EXCLUDED)) {
	return;
    }
    switch (e) {
    case EL_LI:
	closeNearest([](Element x) { return x == EL_LI; },
		[](Element x) { return x == EL_UL || x == EL_OL
		|| x == EL_MENU; });
	break;
    case EL_DT: case EL_DD:
	closeNearest([](Element x) { return x == EL_DT || x == EL_DD; },
		[](Element x) { return x == EL_DL; });
	break;
    case EL_TD: case EL_TH:
	closeNearest([](Element x) { return x == EL_TD || x == EL_TH; },
		[](Element x) { return x == EL_TR || x == EL_TABLE; });
	break;
    case EL_TR:
	closeNearest([](Element x) { return x == EL_TR; }, isTable);
	break;
    case EL_TBODY: case EL_THEAD: case EL_TFOOT:
	closeNearest([](Element x) { return x == EL_TBODY || x == EL_THEAD
		|| x == EL_TFOOT; }, isTable);
	break;
    default:
	break;
    }
    if ((f & EF_CLOSES_P) && !blocks->empty() && blocks->back() == EL_P) {
	blocks->pop_back();
    }
    if ((f & EF_HEADING) && !blocks->empty()
	    && (ElementFlags(blocks->back()) & EF_HEADING)) {
	blocks->pop_back();
    }
    if (blocks->size() < kBlockLimit) {
	blocks->push_back(e);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FindWords --
 *
 *	The words of the new text, in order, each with the number of its
 *	block, and the ends of the pieces that bound the blocks.
 *
 *----------------------------------------------------------------------
 */

void
FindWords(
    const char *text,
    const UnitList &units,
    std::pmr::vector<Word> *words,
    std::pmr::vector<uint32_t> *bounds)
{
    uint32_t block = 0, wordStart = 0;
    bool inWord = false;
    for (size_t k = 0; k < units.size(); ++k) {
	const HtmlUnit &u = units[k];
	const uint32_t end = PieceEnd(units, k);
	if (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED)) {
	    for (uint32_t p = u.start; p < end; ++p) {
		const bool space = IsWhitespaceByte(
			static_cast<unsigned char>(text[p]));
		if (space && inWord) {
		    words->push_back({wordStart, p, block});
		    inWord = false;
		} else if (!space && !inWord) {
		    wordStart = p;
		    inWord = true;
		}
	    }
	} else if (IsBound(u)) {
	    if (inWord) {
		words->push_back({wordStart, u.start, block});
		inWord = false;
	    }
	    bounds->push_back(end);
	    ++block;
	}
    }
}

/* What PlanSummary reads: the words, the bounds and the context. */
struct WordIndex {
    const std::pmr::vector<Word> *words;
    const std::pmr::vector<uint32_t> *bounds;
    int context;
};

/*
 *----------------------------------------------------------------------
 *
 * BlockAt, FirstWordEndingAfter --
 *
 *	The number of the block that byte offset lies in (the bounds that
 *	end at or before it); the first word that ends after it.
 *
 *----------------------------------------------------------------------
 */

uint32_t
BlockAt(
    const WordIndex &index,
    uint32_t offset)
{
    return static_cast<uint32_t>(std::upper_bound(index.bounds->begin(),
	    index.bounds->end(), offset) - index.bounds->begin());
}

size_t
FirstWordEndingAfter(
    const WordIndex &index,
    uint32_t offset)
{
    const std::pmr::vector<Word> &w = *index.words;
    return static_cast<size_t>(std::partition_point(w.begin(), w.end(),
	    [offset](const Word &x) { return x.end <= offset; }) - w.begin());
}

/*
 *----------------------------------------------------------------------
 *
 * BlockWords --
 *
 *	The index of the first word of block block, or with end one past its
 *	last: found by a search, so that a context of any size costs the
 *	same.
 *
 *----------------------------------------------------------------------
 */

size_t
BlockWords(
    const WordIndex &index,
    uint32_t block,
    bool end)
{
    const std::pmr::vector<Word> &w = *index.words;
    return static_cast<size_t>(std::partition_point(w.begin(), w.end(),
	    [block, end](const Word &x) {
		return end ? x.block <= block : x.block < block;
	    }) - w.begin());
}

/*
 *----------------------------------------------------------------------
 *
 * ContextStart, ContextEnd --
 *
 *	Where the context of a mark that starts at byte from begins, and
 *	where that of a mark that ends at byte to ends: the rest of the
 *	word the mark cuts, and context words more, within the block.
 *
 *----------------------------------------------------------------------
 */

uint32_t
ContextStart(
    const WordIndex &index,
    uint32_t from)
{
    const std::pmr::vector<Word> &w = *index.words;
    const uint32_t block = BlockAt(index, from);
    size_t j = FirstWordEndingAfter(index, from);
    uint32_t start = from;
    if (j < w.size() && w[j].start < from) {
	start = w[j].start;
    }
    const size_t first = BlockWords(index, block, false);
    const size_t take = std::min(static_cast<size_t>(index.context),
	    (j > first) ? j - first : 0);
    if (take > 0) {
	start = w[j - take].start;
    }
    return start;
}

uint32_t
ContextEnd(
    const WordIndex &index,
    uint32_t to)
{
    const std::pmr::vector<Word> &w = *index.words;
    const uint32_t block = BlockAt(index, to);
    size_t j = FirstWordEndingAfter(index, to);
    uint32_t end = to;
    if (j < w.size() && w[j].start < to) {
	end = w[j++].end;
    }
    const size_t last = BlockWords(index, block, true);
    const size_t take = std::min(static_cast<size_t>(index.context),
	    (last > j) ? last - j : 0);
    if (take > 0) {
	end = w[j + take - 1].end;
    }
    return end;
}

/*
 *----------------------------------------------------------------------
 *
 * WordsBetween --
 *
 *	Does a word of the new text lie in the bytes [from, to)?
 *
 *----------------------------------------------------------------------
 */

bool
WordsBetween(
    const WordIndex &index,
    uint32_t from,
    uint32_t to)
{
    const size_t j = FirstWordEndingAfter(index, from);
    return j < index.words->size() && (*index.words)[j].start >= from
	    && (*index.words)[j].end <= to;
}

/* Is piece u a line break (br, or "</br>" that the browser reads as
 * one), outside excluded regions? */
bool
IsLineBreak(
    const HtmlUnit &u)
{
    return (u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
	    && u.name == EL_BR && !(u.flags & UF_EXCLUDED);
}

/*
 *----------------------------------------------------------------------
 *
 * OnlyBreaksBetween --
 *
 *	Do the bytes [from, to) of the new text hold no word and no bound of
 *	a block but line breaks, and at least one of those: two blocks of
 *	the summary that they part may be one, the breaks written in it.
 *
 *----------------------------------------------------------------------
 */

bool
OnlyBreaksBetween(
    const char *text,
    const UnitList &units,
    uint32_t from,
    uint32_t to)
{
    bool broken = false;
    for (size_t k = PieceAt(units, from); k + 1 < units.size()
	    && units[k].start < to; ++k) {
	const HtmlUnit &u = units[k];
	const uint32_t s = std::max(from, u.start);
	const uint32_t e = std::min(to, units[k + 1].start);
	if (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED)) {
	    for (uint32_t p = s; p < e; ++p) {
		if (!IsWhitespaceByte(static_cast<unsigned char>(text[p]))) {
		    return false;
		}
	    }
	} else if (IsLineBreak(u) && s == u.start) {
	    broken = true;
	} else if (IsBound(u)) {
	    return false;
	}
    }
    return broken;
}

/*
 *----------------------------------------------------------------------
 *
 * ReopenedElements --
 *
 *	The elements a block reopens of those open at its start (open,
 *	depth of them, bottom first): one of each name (nested ones add
 *	nothing a reader sees) but for small, sub and sup, which nest;
 *	nearest the words first, while their tags fit in budget bytes.
 *
 * Results:
 *	Their number; they are in chosen, bottom first.
 *
 *----------------------------------------------------------------------
 */

int
ReopenedElements(
    const char *text,
    const SummaryOpen *open,
    int depth,
    uint32_t budget,
    SummaryOpen *chosen)
{
    bool wanted[kOpenLimit] = {};
    bool seen[EL_COUNT] = {};
    for (int d = 0; d < depth; ++d) {
	const Element e = open[d].element;
	wanted[d] = e == EL_SMALL || e == EL_SUB || e == EL_SUP || !seen[e];
	seen[e] = true;
    }
    for (int d = depth; d-- > 0;) {
	if (wanted[d]) {
	    const uint32_t length = TagsLength(text, open[d]);
	    wanted[d] = length <= budget;
	    if (wanted[d]) {
		budget -= length;
	    }
	}
    }
    int n = 0;
    for (int d = 0; d < depth; ++d) {
	if (wanted[d]) {
	    chosen[n++] = open[d];
	}
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * PutContext --
 *
 *	Writes the context in bytes [from, to) of the new text: its text,
 *	and the tags of the kept elements, followed in inl. A "<" that ends
 *	a piece of text is written "&lt;", so that it cannot start a tag
 *	with what comes after it in the summary.
 *
 *----------------------------------------------------------------------
 */

void
PutContext(
    Output *out,
    const Summary &summary,
    uint32_t from,
    uint32_t to,
    OpenInline *inl)
{
    const UnitList &units = *summary.units;
    const char *text = summary.text;
    for (size_t k = PieceAt(units, from); k + 1 < units.size()
	    && units[k].start < to; ++k) {
	const HtmlUnit &u = units[k];
	const uint32_t s = std::max(from, u.start);
	const uint32_t e = std::min(to, units[k + 1].start);
	if (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED)) {
	    if (e > s && text[e - 1] == '<') {
		Put(out, text + s, e - s - 1);
		Put(out, "&lt;", 4);
	    } else {
		Put(out, text + s, e - s);
	    }
	} else if (s == u.start && e == units[k + 1].start && IsKeptTag(u)) {
	    InlineTag(inl, text, u, e, out);
	} else if (s == u.start && IsLineBreak(u)) {
	    Put(out, "<br>", 4);
	}
    }
}

/* Writes a class name: the prefix, then rest. */
void
PutClass(
    Output *out,
    const Summary &summary,
    const char *rest)
{
    Put(out, summary.prefix, summary.prefixLength);
    Put(out, rest, std::strlen(rest));
}

void
PutGap(
    Output *out,
    const Summary &summary)
{
    Put(out, "<p class=\"", 10);
    PutClass(out, summary, "-gap");
    Put(out, "\">&#8230;</p>", 13);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * PlanSummary --
 *
 *	Cuts the marks of summary (summary->marks, in the order of the full
 *	result) into the blocks of the summary: for each, the bytes of the
 *	new text it shows, its marks, the element it stands in and the
 *	inline elements open at its start; and where the gaps go.
 *
 * Results:
 *	summary->blocks, summary->open and summary->gapAfter.
 *
 *----------------------------------------------------------------------
 */

void
PlanSummary(
    const char *text,
    const UnitList &units,
    int context,
    std::pmr::memory_resource *arena,
    Summary *summary)
{
    summary->text = text;
    summary->units = &units;
    std::pmr::vector<Word> words(arena);
    std::pmr::vector<uint32_t> bounds(arena);
    FindWords(text, units, &words, &bounds);
    const WordIndex index = {&words, &bounds, context};

    /* The blocks: marks whose contexts meet join. */
    const std::pmr::vector<SummaryMark> &marks = summary->marks;
    std::pmr::vector<SummaryBlock> &blocks = summary->blocks;
    for (uint32_t m = 0; m < marks.size(); ++m) {
	const uint32_t start = ContextStart(index, marks[m].from);
	const uint32_t end = ContextEnd(index, marks[m].to);
	if (!blocks.empty() && (start <= blocks.back().to
		|| OnlyBreaksBetween(text, units, blocks.back().to, start))) {
	    blocks.back().to = std::max(blocks.back().to, end);
	    blocks.back().endMark = m + 1;
	    continue;
	}
	const uint32_t previous = blocks.empty() ? 0 : blocks.back().to;
	SummaryBlock b = {};
	b.from = std::max(start, previous);
	b.to = std::max(end, b.from);
	b.firstMark = m;
	b.endMark = m + 1;
	b.gapBefore = WordsBetween(index, previous, b.from);
	blocks.push_back(b);
    }
    summary->gapAfter = WordsBetween(index,
	    blocks.empty() ? 0 : blocks.back().to, UINT32_MAX);

    /* What is open where each block starts, by one walk of the model. */
    std::pmr::vector<Element> blockStack(arena);
    OpenInline inl;
    size_t k = 0;
    for (SummaryBlock &b : blocks) {
	for (; k + 1 < units.size() && units[k].start < b.from; ++k) {
	    const HtmlUnit &u = units[k];
	    if (IsKeptTag(u)) {
		InlineTag(&inl, text, u, PieceEnd(units, k), nullptr);
	    } else if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
		    && !(u.flags & UF_EXCLUDED)
		    && !(ElementFlags(u.name) & EF_INLINE)) {
		BlockTag(&blockStack, &inl, u);
	    }
	}
	b.kind = blockStack.empty() ? EL_NONE : blockStack.back();
	if (b.kind == EL_HTML || b.kind == EL_BODY || b.kind == EL_HEAD) {
	    b.kind = EL_NONE;
	}
	b.firstOpen = static_cast<uint32_t>(summary->open.size());
	summary->open.insert(summary->open.end(), inl.open,
		inl.open + inl.depth);
	b.endOpen = static_cast<uint32_t>(summary->open.size());
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WriteSummary --
 *
 *	Writes the summary that PlanSummary planned, each mark by putMark.
 *
 *----------------------------------------------------------------------
 */

void
WriteSummary(
    Output *out,
    const Summary &summary,
    SummaryMarkProc *putMark,
    const void *clientData)
{
    for (const SummaryBlock &b : summary.blocks) {
	if (b.gapBefore) {
	    PutGap(out, summary);
	}
	Put(out, "<div class=\"", 12);
	PutClass(out, summary, "-change");
	if (b.kind != EL_NONE) {
	    Put(out, " ", 1);
	    PutClass(out, summary, "-in-");
	    Put(out, ElementName(b.kind), std::strlen(ElementName(b.kind)));
	}
	Put(out, "\">", 2);
	OpenInline inl;
	const uint32_t budget = kReopenFloor + (b.to - b.from)
		+ kReopenPerMark * (b.endMark - b.firstMark);
	inl.depth = ReopenedElements(summary.text,
		summary.open.data() + b.firstOpen,
		static_cast<int>(b.endOpen - b.firstOpen), budget, inl.open);
	for (int d = 0; d < inl.depth; ++d) {
	    PutStartTag(out, summary.text, inl.open[d], true);
	}
	uint32_t at = b.from;
	for (uint32_t m = b.firstMark; m < b.endMark; ++m) {
	    const SummaryMark &mark = summary.marks[m];
	    if (mark.from > at) {
		PutContext(out, summary, at, mark.from, &inl);
	    }
	    putMark(out, clientData, mark.kind, mark.index);
	    at = std::max(at, mark.to);
	}
	PutContext(out, summary, at, b.to, &inl);
	while (inl.depth > 0) {
	    PutEndTag(out, inl.open[--inl.depth].element);
	}
	Put(out, "</div>", 6);
    }
    if (summary.gapAfter) {
	PutGap(out, summary);
    }
}
