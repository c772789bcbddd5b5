/*
 * removedblocks.cpp --
 *
 *	Removed blocks written as blocks. A removed run of the old text that
 *	holds whole elements of block kinds (paragraphs, headings, code
 *	blocks, sections, lists, list items, table rows, terms and
 *	definitions), from their start tags to their end tags, with nothing
 *	but whitespace and comments between them, is written as those
 *	blocks, struck, at its place in the new text, each of its own kind:
 *
 *	    <del class="PREFIX-del"><p>...</p></del>		  where flow
 *							  content stands
 *	    <li class="PREFIX-del"><del class="PREFIX-del">...</del></li>
 *	    <tr class="PREFIX-del"><td><del class="PREFIX-del">...</del></td></tr>
 *	    <dt class="PREFIX-del"><del class="PREFIX-del">...</del></dt>
 *	    <div class="PREFIX-del"><dt><del class="PREFIX-del">...</del></dt>...</div>
 *							  a group of a dl
 *
 *	A run whose tags do not line up so may still do after it moves
 *	across bytes that the two texts share and that hold no words
 *	("</p><p>Old words" removed before "</p>" is "<p>Old words</p>"
 *	removed before "<p>"): the words keep their order. (The alignment
 *	has moved it already where it repeats whole units, words among them:
 *	SlideToBlocks, readable.cpp.)
 *
 *	The place must take such a block (BlockPlaceHere, treemodel.cpp),
 *	else the run keeps its del of words (markup.cpp). The blocks keep the
 *	old text's structure and inline markup, written anew: known block
 *	and inline elements only, with no attribute but a link's href, an
 *	image's src and alt and a cell's colspan, so that no id, event
 *	handler, style or script comes along; scripts, styles, form controls
 *	and the like are left out, with their tags. A heading is written as
 *	a paragraph of the class of its level, <p class="PREFIX-h2">, and a
 *	section, article, aside or nav as a div, so that the new page's
 *	outline holds only the headings and sections it has. Every
 *	element written is one the browser keeps where it is written, and
 *	each is closed.
 */

#include "html.h"

#include <algorithm>
#include <cstring>

const char kBlockMarkClassEnd[] = "-del\">";

namespace {

/* What a written element holds. */
enum Holds : uint8_t {
    H_FLOW, H_PHRASING, H_LIST, H_DL, H_TABLE, H_ROWGROUP, H_ROW
};

/* How far a run may move, in bytes, to line its tags up. */
const uint32_t kSlideLimit = 512;

/* How many pieces a block's del may move across, to find its place. */
const int kPlaceSteps = 8;

/* How many pieces a run written as blocks may have. */
const size_t kMaxPieces = 1 << 16;

/* How deep the written elements of one block may nest. */
const int kMaxDepth = 48;

/* A piece of the removed run: bytes [from, to) of piece k of the old
 * text. */
struct RunPiece {
    size_t k;
    uint32_t from, to;
};

/*
 *----------------------------------------------------------------------
 *
 * Rewrite --
 *
 *	How an old element is written in a removed block: as the element
 *	*as, which holds *holds and must stand in an element that holds
 *	*needs (H_PHRASING: flow or phrasing content).
 *
 * Results:
 *	False for an element whose tags are left out (its text stays).
 *
 *----------------------------------------------------------------------
 */

bool
Rewrite(
    Element e,
    Element *as,
    Holds *holds,
    Holds *needs)
{
    *as = e;
    *holds = H_FLOW;
    *needs = H_FLOW;
    switch (e) {
    case EL_A: case EL_B: case EL_CODE: case EL_EM: case EL_I: case EL_MARK:
    case EL_S: case EL_SMALL: case EL_STRONG: case EL_SUB: case EL_SUP:
    case EL_U: case EL_BR: case EL_WBR: case EL_IMG:
	*holds = H_PHRASING;
	*needs = H_PHRASING;
	return true;
    case EL_P: case EL_PRE:
	*holds = H_PHRASING;
	return true;
    case EL_H1: case EL_H2: case EL_H3: case EL_H4: case EL_H5: case EL_H6:
	*as = EL_P;		/* Of the class of its level (PutHeadingClass). */
	*holds = H_PHRASING;
	return true;
    case EL_BLOCKQUOTE: case EL_DIV: case EL_FIGURE: case EL_FOOTER:
    case EL_HEADER: case EL_HR:
	return true;
    case EL_ARTICLE: case EL_ASIDE: case EL_NAV: case EL_SECTION:
	*as = EL_DIV;		/* Its heading is no longer one. */
	return true;
    case EL_ADDRESS: case EL_CENTER: case EL_DETAILS: case EL_DIALOG:
    case EL_FIELDSET: case EL_FIGCAPTION: case EL_MAIN: case EL_SEARCH:
    case EL_SUMMARY:
	*as = EL_DIV;
	return true;
    case EL_UL: case EL_OL:
	*holds = H_LIST;
	return true;
    case EL_MENU:
	*as = EL_UL;
	*holds = H_LIST;
	return true;
    case EL_LI:
	*needs = H_LIST;
	return true;
    case EL_DL:
	*holds = H_DL;
	return true;
    case EL_DT:
	*holds = H_PHRASING;
	*needs = H_DL;
	return true;
    case EL_DD:
	*needs = H_DL;
	return true;
    case EL_TABLE:
	*holds = H_TABLE;
	return true;
    case EL_CAPTION:
	*holds = H_PHRASING;
	*needs = H_TABLE;
	return true;
    case EL_TBODY: case EL_THEAD: case EL_TFOOT:
	*holds = H_ROWGROUP;
	*needs = H_TABLE;
	return true;
    case EL_TR:
	*holds = H_ROW;
	*needs = H_ROWGROUP;
	return true;
    case EL_TD: case EL_TH:
	*needs = H_ROW;
	return true;
    default:
	return false;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PlaceFor --
 *
 *	The place that a removed run's top element e needs, or PLACE_NONE
 *	for an element that is not a block of its own.
 *
 *----------------------------------------------------------------------
 */

BlockPlace
PlaceFor(
    Element e)
{
    switch (e) {
    case EL_LI:
	return PLACE_LIST;
    case EL_DT: case EL_DD:
	return PLACE_DL;
    case EL_TR:
	return PLACE_ROWS;
    case EL_P: case EL_PRE: case EL_H1: case EL_H2: case EL_H3: case EL_H4:
    case EL_H5: case EL_H6: case EL_ARTICLE: case EL_ASIDE:
    case EL_BLOCKQUOTE: case EL_DIV: case EL_FIGURE: case EL_FOOTER:
    case EL_HEADER: case EL_NAV: case EL_SECTION: case EL_UL: case EL_OL:
    case EL_DL: case EL_TABLE:
	return PLACE_FLOW;
    default:
	return PLACE_NONE;
    }
}

/* One element written and not yet closed. */
struct Written {
    Element old;		/* As the old text names it. */
    Element as;			/* As it is written. */
    Holds holds;
    bool innerDel;		/* A cell of a removed row, a term or a
				 * definition of a removed group: its
				 * content is in a del. */
};

/*
 * BlockWriter --
 *
 *	The elements written and open, above a bottom that holds bottomHolds
 *	(the del, item, term or row that the block is written in), and the
 *	pieces written.
 */
struct BlockWriter {
    const BlockTexts *texts;
    std::pmr::vector<Piece> *pieces;
    Written open[kMaxDepth];
    int depth = 0;
    Holds bottomHolds = H_FLOW;
    bool delInParts = false;	/* Writing a removed row or group of
				 * terms: its cells, terms and definitions
				 * hold a del. */
    bool words = false;		/* Some text with words or an image. */
    bool lost = false;		/* Words or an image with no place in the
				 * block: it is not written. */
};

void
PutBytes(
    BlockWriter *w,
    const char *bytes,
    size_t length)
{
    w->pieces->push_back({bytes, static_cast<uint32_t>(length)});
}

/* Writes <del class="PREFIX-del">, or name in place of del. */
void
PutMarkOpen(
    BlockWriter *w,
    const char *name)
{
    PutBytes(w, "<", 1);
    PutBytes(w, name, std::strlen(name));
    PutBytes(w, " class=\"", 8);
    PutBytes(w, w->texts->prefix, w->texts->prefixLength);
    PutBytes(w, kBlockMarkClassEnd, 6);
}

void
PutEnd(
    BlockWriter *w,
    Element e)
{
    PutBytes(w, "</", 2);
    PutBytes(w, ElementName(e), std::strlen(ElementName(e)));
    PutBytes(w, ">", 1);
}

/*
 *----------------------------------------------------------------------
 *
 * PutAttribute --
 *
 *	Writes ' name="value"' for the attribute name of the tag [from,
 *	to) of the old text, the value fully escaped (attrvalue.cpp), if
 *	the tag has it with a value; false if not. A link's href that SafeHref
 *	refuses counts as none.
 *
 *----------------------------------------------------------------------
 */

bool
PutAttribute(
    BlockWriter *w,
    uint32_t from,
    uint32_t to,
    const char *name)
{
    const char *text = w->texts->atext;
    const char *value;
    uint32_t length;
    if (!FindAttribute(text + from, text + to, name, &value, &length)
	    || length == 0) {
	return false;
    }
    if (std::strcmp(name, "href") == 0 && !SafeHref(value, length)) {
	return false;
    }
    PutBytes(w, " ", 1);
    PutBytes(w, name, std::strlen(name));
    PutBytes(w, "=\"", 2);
    AddAttributeValue(value, length, w->pieces);
    PutBytes(w, "\"", 1);
    return true;
}

/* Writes a colspan of digits only, so that no cell spans rows. */
void
PutColspan(
    BlockWriter *w,
    uint32_t from,
    uint32_t to)
{
    const char *text = w->texts->atext;
    const char *value;
    uint32_t length;
    if (!FindAttribute(text + from, text + to, "colspan", &value, &length)
	    || length == 0 || length > 3) {
	return;
    }
    for (uint32_t k = 0; k < length; ++k) {
	if (value[k] < '0' || value[k] > '9') {
	    return;
	}
    }
    PutBytes(w, " colspan=\"", 10);
    PutBytes(w, value, length);
    PutBytes(w, "\"", 1);
}

/*
 *----------------------------------------------------------------------
 *
 * PutHeadingClass --
 *
 *	Writes ' class="PREFIX-hN"' for a removed heading of level N, which
 *	is written as a paragraph: a heading in the new page's outline would
 *	be one that the page no longer has, and could skip a level there.
 *
 *----------------------------------------------------------------------
 */

void
PutHeadingClass(
    BlockWriter *w,
    Element heading)
{
    static const char levels[] = "123456";
    PutBytes(w, " class=\"", 8);
    PutBytes(w, w->texts->prefix, w->texts->prefixLength);
    PutBytes(w, "-h", 2);
    PutBytes(w, levels + (heading - EL_H1), 1);
    PutBytes(w, "\"", 1);
}

Holds
TopHolds(
    const BlockWriter *w)
{
    return (w->depth > 0) ? w->open[w->depth - 1].holds : w->bottomHolds;
}

void
CloseTop(
    BlockWriter *w)
{
    const Written &top = w->open[--w->depth];
    if (top.innerDel) {
	PutBytes(w, "</del>", 6);
    }
    PutEnd(w, top.as);
}

/*
 *----------------------------------------------------------------------
 *
 * Reach --
 *
 *	Closes the written elements down to the nearest that holds needs
 *	(for H_PHRASING: flow or phrasing content), across those that the
 *	browser would close for such a tag: phrasing content for a block,
 *	the content of an item or a cell for an item or a cell, and a row
 *	for a row.
 *
 * Results:
 *	False, closing nothing, where there is none so near.
 *
 *----------------------------------------------------------------------
 */

bool
Reach(
    BlockWriter *w,
    Holds needs)
{
    auto fits = [&](Holds h) {
	if (needs == H_PHRASING) {
	    return h == H_FLOW || h == H_PHRASING;
	}
	if (needs == H_ROWGROUP) {
	    return h == H_ROWGROUP || h == H_TABLE;
	}
	return h == needs;
    };
    auto crosses = [&](Holds h) {
	switch (needs) {
	case H_PHRASING:
	    return false;
	case H_FLOW:
	    return h == H_PHRASING;
	case H_ROWGROUP:
	    return h == H_FLOW || h == H_PHRASING || h == H_ROW;
	case H_TABLE:
	    return h == H_FLOW || h == H_PHRASING || h == H_ROW
		    || h == H_ROWGROUP;
	default:
	    return h == H_FLOW || h == H_PHRASING;
	}
    };
    int d = w->depth;
    while (true) {
	const Holds h = (d > 0) ? w->open[d - 1].holds : w->bottomHolds;
	if (fits(h)) {
	    break;
	}
	if (d == 0 || !crosses(h)) {
	    return false;
	}
	--d;
    }
    while (w->depth > d) {
	CloseTop(w);
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteStart, WriteEnd, WriteText --
 *
 *	Write one piece of the old text into the block: a start tag as its
 *	element is written (Rewrite), if it may stand where the writing is;
 *	an end tag by closing its element, if it is open; text where text
 *	may stand.
 *
 *----------------------------------------------------------------------
 */

void
WriteStart(
    BlockWriter *w,
    const HtmlUnit &u,
    uint32_t end)
{
    Element as;
    Holds holds, needs;
    if (!Rewrite(u.name, &as, &holds, &needs)) {
	return;
    }
    if (u.name == EL_A) {
	for (int d = 0; d < w->depth; ++d) {
	    if (w->open[d].old == EL_A) {
		return;		/* No link inside a link. */
	    }
	}
    }
    if (!Reach(w, needs)) {
	w->lost = w->lost || u.name == EL_IMG;
	return;
    }
    if (u.name == EL_IMG) {
	PutBytes(w, "<img", 4);
	if (!PutAttribute(w, u.start, end, "src")) {
	    w->pieces->pop_back();	/* An image without a source. */
	    return;
	}
	if (!PutAttribute(w, u.start, end, "alt")) {
	    PutBytes(w, " alt=\"\"", 7);
	}
	PutBytes(w, ">", 1);
	w->words = true;
	return;
    }
    const bool isVoid = (ElementFlags(as) & EF_VOID) != 0;
    if (!isVoid && w->depth == kMaxDepth) {
	return;
    }
    PutBytes(w, "<", 1);
    PutBytes(w, ElementName(as), std::strlen(ElementName(as)));
    if (as == EL_A) {
	PutAttribute(w, u.start, end, "href");
    } else if (as == EL_TD || as == EL_TH) {
	PutColspan(w, u.start, end);
    } else if (u.name >= EL_H1 && u.name <= EL_H6) {
	PutHeadingClass(w, u.name);
    }
    PutBytes(w, ">", 1);
    if (isVoid) {
	return;
    }
    Written &o = w->open[w->depth++];
    o.old = u.name;
    o.as = as;
    o.holds = holds;
    o.innerDel = w->delInParts && w->depth == 1 && (as == EL_TD
	    || as == EL_TH || as == EL_DT || as == EL_DD);
    if (o.innerDel) {
	PutMarkOpen(w, "del");
    }
}

void
WriteEnd(
    BlockWriter *w,
    const HtmlUnit &u)
{
    for (int d = w->depth; d-- > 0;) {
	if (w->open[d].old == u.name) {
	    while (w->depth > d) {
		CloseTop(w);
	    }
	    return;
	}
    }
}

void
WriteText(
    BlockWriter *w,
    const HtmlUnit &u,
    uint32_t from,
    uint32_t to)
{
    const Holds h = TopHolds(w);
    if (h != H_FLOW && h != H_PHRASING) {
	/* Whitespace in a list or a table's frame is left out; words there
	 * have no place. */
	w->lost = w->lost || (u.flags & UF_WORDS);
	return;
    }
    PutBytes(w, w->texts->atext + from, to - from);
    if (w->texts->atext[to - 1] == '<') {
	PutBytes(w, " ", 1);	/* So that it starts no tag. */
    }
    w->words = w->words || (u.flags & UF_WORDS);
}

/* Writes the pieces [first, last) of the run. */
void
WritePieces(
    BlockWriter *w,
    const std::pmr::vector<RunPiece> &run,
    size_t first,
    size_t last)
{
    const UnitList &units = *w->texts->aunits;
    for (size_t n = first; n < last; ++n) {
	const RunPiece &p = run[n];
	const HtmlUnit &u = units[p.k];
	if (u.flags & UF_EXCLUDED) {
	    continue;
	}
	switch (u.kind) {
	case UNIT_TEXT:
	    WriteText(w, u, p.from, p.to);
	    break;
	case UNIT_START:
	    WriteStart(w, u, p.to);
	    break;
	case UNIT_ENDTAG:
	    WriteEnd(w, u);
	    break;
	default:
	    break;	/* Comments, raw text and the like. */
	}
    }
    while (w->depth > 0) {
	CloseTop(w);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * TopElements --
 *
 *	Cuts the pieces of a run, in order, into whole elements: for each,
 *	the index of its start tag and of its end tag in tops. Between them
 *	only whitespace and comments may stand, and each must be a block
 *	that needs the same place as the others.
 *
 * Results:
 *	The place that the run's blocks need, or PLACE_NONE if it is not
 *	such a run.
 *
 *----------------------------------------------------------------------
 */

BlockPlace
TopElements(
    const UnitList &units,
    const std::pmr::vector<RunPiece> &run,
    std::pmr::vector<size_t> *tops)
{
    BlockPlace place = PLACE_NONE;
    tops->clear();
    for (size_t n = 0; n < run.size(); ++n) {
	const HtmlUnit &u = units[run[n].k];
	if ((u.kind == UNIT_TEXT && !(u.flags & UF_WORDS))
		|| u.kind == UNIT_COMMENT) {
	    continue;
	}
	if (u.kind != UNIT_START || (u.flags & UF_EXCLUDED)) {
	    return PLACE_NONE;
	}
	const BlockPlace needs = PlaceFor(u.name);
	if (needs == PLACE_NONE || (place != PLACE_NONE && needs != place)) {
	    return PLACE_NONE;
	}
	place = needs;
	int depth = 0;
	size_t m = n + 1;
	for (; m < run.size(); ++m) {
	    const HtmlUnit &v = units[run[m].k];
	    if (v.name != u.name || (v.flags & UF_EXCLUDED)) {
		continue;
	    }
	    if (v.kind == UNIT_START) {
		++depth;
	    } else if (v.kind == UNIT_ENDTAG && depth-- == 0) {
		break;
	    }
	}
	if (m == run.size()) {
	    return PLACE_NONE;
	}
	tops->push_back(n);
	tops->push_back(m);
	n = m;
    }
    return place;
}

/*
 *----------------------------------------------------------------------
 *
 * FindBlockPlace --
 *
 *	A place for blocks that need place, at byte anchor of the new text
 *	or across whitespace and comments from it, in [bmin, bmax].
 *
 * Results:
 *	True with the place in *at, or false.
 *
 *----------------------------------------------------------------------
 */

bool
FindBlockPlace(
    const BlockTexts &texts,
    const RemovedRun &run,
    uint32_t anchor,
    BlockPlace place,
    uint32_t *at)
{
    const UnitList &units = *texts.bunits;
    size_t k = 0, high = units.size();
    while (high - k > 1) {	/* The last piece at or before anchor. */
	const size_t middle = k + (high - k) / 2;
	if (units[middle].start <= anchor) {
	    k = middle;
	} else {
	    high = middle;
	}
    }
    auto passable = [&](size_t j) {
	const HtmlUnit &u = units[j];
	return u.kind == UNIT_COMMENT
		|| (u.kind == UNIT_TEXT && !(u.flags & UF_WORDS));
    };
    auto fits = [&](size_t j) {
	if ((*texts.places)[j] != place || units[j].start < run.bmin
		|| units[j].start > run.bmax) {
	    return false;
	}
	*at = units[j].start;
	return true;
    };
    size_t next = k;
    if (units[k].start < anchor) {
	if (!passable(k)) {
	    return false;
	}
	next = k + 1;
    } else if (fits(k)) {
	return true;
    }
    for (size_t j = next, steps = 0; j < units.size() && steps < kPlaceSteps;
	    ++j, ++steps) {
	if (j > next && !passable(j - 1)) {
	    break;
	}
	if (fits(j)) {
	    return true;
	}
    }
    for (size_t j = k, steps = 0; j > 0 && steps < kPlaceSteps;
	    --j, ++steps) {
	if (!passable(j - 1)) {
	    break;
	}
	if (fits(j - 1)) {
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * Wordless --
 *
 *	Do the pieces [first, last) of a run hold no words and no image?
 *
 *----------------------------------------------------------------------
 */

bool
Wordless(
    const UnitList &units,
    const std::pmr::vector<RunPiece> &run,
    size_t first,
    size_t last)
{
    for (size_t n = first; n < last; ++n) {
	const HtmlUnit &u = units[run[n].k];
	if ((u.kind == UNIT_TEXT && (u.flags & UF_WORDS))
		|| (u.kind == UNIT_START && u.name == EL_IMG)) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteBlocks --
 *
 *	Writes the top elements of a run (TopElements) in the form that
 *	their place takes.
 *
 * Results:
 *	False if they hold no words and no image (nothing to show), or some
 *	that find no place in them.
 *
 *----------------------------------------------------------------------
 */

bool
WriteBlocks(
    const BlockTexts &texts,
    const std::pmr::vector<RunPiece> &run,
    const std::pmr::vector<size_t> &tops,
    BlockPlace place,
    std::pmr::vector<Piece> *pieces)
{
    BlockWriter w;
    w.texts = &texts;
    w.pieces = pieces;
    if (place == PLACE_FLOW) {
	PutMarkOpen(&w, "del");
	WritePieces(&w, run, tops.front(), tops.back() + 1);
	PutBytes(&w, "</del>", 6);
	return w.words && !w.lost;
    }
    for (size_t t = 0; t < tops.size(); t += 2) {
	const Element e = (*texts.aunits)[run[tops[t]].k].name;
	PutMarkOpen(&w, ElementName(e));
	const bool parts = e == EL_TR || e == EL_DIV;
	if (parts) {
	    w.bottomHolds = (e == EL_TR) ? H_ROW : H_DL;
	    w.delInParts = true;
	} else {
	    w.bottomHolds = (e == EL_DT) ? H_PHRASING : H_FLOW;
	    PutMarkOpen(&w, "del");
	}
	WritePieces(&w, run, tops[t] + 1, tops[t + 1]);
	if (!parts) {
	    PutBytes(&w, "</del>", 6);
	}
	PutEnd(&w, e);
    }
    return w.words && !w.lost;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * AddRemovedBlocks --
 *
 *	Adds the removed run as blocks (see the top of this file), if it
 *	holds whole blocks, as it stands or moved, and a place near takes
 *	them.
 *
 * Results:
 *	True with the pieces of the blocks added and their place in the new
 *	text in *at; false, adding nothing, for a run that keeps its del of
 *	words.
 *
 *----------------------------------------------------------------------
 */

bool
AddRemovedBlocks(
    const BlockTexts &texts,
    const RemovedRun &removed,
    std::pmr::vector<Piece> *pieces,
    uint32_t *at)
{
    const UnitList &units = *texts.aunits;
    const char *a = texts.atext, *b = texts.btext;
    std::pmr::memory_resource *arena = pieces->get_allocator().resource();

    /* The pieces of the run, cut at its ends. */
    std::pmr::vector<RunPiece> run(arena);
    size_t k = 0, high = units.size();
    while (high - k > 1) {
	const size_t middle = k + (high - k) / 2;
	if (units[middle].start <= removed.afrom) {
	    k = middle;
	} else {
	    high = middle;
	}
    }
    for (; k + 1 < units.size() && units[k].start < removed.ato; ++k) {
	const uint32_t from = std::max(removed.afrom, units[k].start);
	const uint32_t to = std::min(removed.ato, units[k + 1].start);
	if ((from != units[k].start || to != units[k + 1].start)
		&& units[k].kind != UNIT_TEXT) {
	    return false;	/* Inside a tag or raw text. */
	}
	run.push_back({k, from, to});
	if (run.size() > kMaxPieces) {
	    return false;
	}
    }

    /* Each start tag of a block may begin the run as it moves: forward,
     * by the bytes before it, or back, by those from it on. */
    std::pmr::vector<RunPiece> turned(arena);
    std::pmr::vector<size_t> tops(arena);
    for (size_t r = 0; r < run.size(); ++r) {
	const HtmlUnit &u = units[run[r].k];
	if (u.kind != UNIT_START || PlaceFor(u.name) == PLACE_NONE
		|| (u.flags & UF_EXCLUDED)) {
	    continue;
	}
	const uint32_t c = run[r].from;
	const uint32_t d = c - removed.afrom;	/* Forward by d... */
	const uint32_t m = removed.ato - c;	/* ...or back by m. */
	if (d > kSlideLimit && m > kSlideLimit) {
	    continue;
	}
	uint32_t anchor = UINT32_MAX;
	if (d == 0) {
	    anchor = removed.bfrom;
	} else if (d <= kSlideLimit && Wordless(units, run, 0, r)
		&& removed.ato + d <= texts.alength
		&& removed.bfrom + d <= removed.bmax
		&& std::memcmp(a + removed.afrom, a + removed.ato, d) == 0
		&& std::memcmp(a + removed.afrom, b + removed.bfrom, d) == 0) {
	    anchor = removed.bfrom + d;
	} else if (m <= kSlideLimit && Wordless(units, run, r, run.size())
		&& removed.afrom >= m && removed.bfrom >= removed.bmin + m
		&& std::memcmp(a + c, a + removed.afrom - m, m) == 0
		&& std::memcmp(a + c, b + removed.bfrom - m, m) == 0) {
	    anchor = removed.bfrom - m;
	}
	if (anchor == UINT32_MAX) {
	    continue;
	}
	turned.assign(run.begin() + r, run.end());
	turned.insert(turned.end(), run.begin(), run.begin() + r);
	BlockPlace place = TopElements(units, turned, &tops);
	if (place == PLACE_NONE) {
	    continue;
	}
	if (!FindBlockPlace(texts, removed, anchor, place, at)) {
	    /* Divs that group terms and definitions in a dl. */
	    bool groups = place == PLACE_FLOW;
	    for (size_t t = 0; groups && t < tops.size(); t += 2) {
		groups = units[turned[tops[t]].k].name == EL_DIV;
	    }
	    if (!groups
		    || !FindBlockPlace(texts, removed, anchor, PLACE_DL, at)) {
		continue;
	    }
	    place = PLACE_DL;
	}
	const size_t first = pieces->size();
	if (WriteBlocks(texts, turned, tops, place, pieces)) {
	    return true;
	}
	pieces->resize(first);
	return false;
    }
    return false;
}
