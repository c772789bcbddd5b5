/*
 * markup.cpp --
 *
 *	The marked-up comparison for a browser: "tagdelta markup". It aligns
 *	the texts on what a reader sees (readable.cpp), not token for token
 *	as "tagdelta compare" does, and writes marks that keep the page
 *	well-formed, so that a browser keeps every mark where it stands and
 *	parses the rest of the page as it parses the new text alone:
 *
 *	- The new text is written whole and as it is; marks are only added.
 *	- Every mark carries a class, PREFIX-ins or PREFIX-del ("tagdelta"
 *	  unless -classprefix names another), which tells it from the
 *	  page's own ins and del: those are elements like any other, and a
 *	  change inside them is marked.
 *	- An ins encloses added words only: a stretch of the text of an
 *	  added run, from its first byte that is not whitespace to its last,
 *	  with the line breaks, word breaks and images inside it (br, wbr,
 *	  img). Every other tag, comment or piece of raw text ends it; the
 *	  next stretch gets a mark of its own. So an ins never holds an
 *	  element that could be unbalanced or closed early.
 *	- A del holds the words of a removed run and its images, each
 *	  written anew with its src and alt alone; no other old tag is
 *	  written (a tag that is added, removed or changed shows no mark,
 *	  but the words whose form it changes get one, form.cpp). It stands where the run was removed, or, where no
 *	  del may stand there (between table rows or list items, in the
 *	  head of a document), at the nearest place across tags where one
 *	  may (treemodel.cpp): the end of the cell or item before, else
 *	  the start of the one after.
 *	- A removed run of whole blocks is written as those blocks, struck,
 *	  where the new text takes blocks of their kind (removedblocks.cpp),
 *	  not as a del of words; not with -changesonly.
 *	- Words are the text a browser shows as running text: not that of
 *	  comments, scripts, styles, titles, text areas and the like, nor
 *	  of select, svg, math and template elements (lexer.cpp). Such
 *	  text is never marked, and no mark stands in it; a changed svg
 *	  or math element is marked whole as changed in form, and a
 *	  picture whose img changed is one edit operation (embeds.cpp).
 *
 *	With -changesonly, the result is a summary of the same marks, in the
 *	same order, each change in a block with a few words of context
 *	(summary.cpp).
 */

#include "html.h"
#include "readable.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace {

/* An ins to write: bytes [open, close) of the new text, for the edit
 * operation op. */
struct Insertion {
    uint32_t open, close;
    uint32_t op;
};

/* A del to write: the pieces [first, end) of old words, before byte at of
 * the new text, for the edit operation op, with a space inside it before
 * or after them where SpaceDeletions says; or, for removed blocks, the
 * pieces of the blocks whole, their marks included (removedblocks.cpp). */
struct Deletion {
    uint32_t at;
    uint32_t first, end;
    uint32_t op;
    bool blocks;
    bool spaceBefore, spaceAfter;
};

/* Everything the result is written from. */
struct MarkupPlan {
    explicit MarkupPlan(std::pmr::memory_resource *r)
	: insertions(r), deletions(r), pieces(r), forms(r), titles(r),
	  blockPlaces(r) {}

    const char *atext;
    uint32_t alength;
    const char *btext;
    uint32_t blength;
    const std::pmr::vector<Opcode> *opcodes;
    int changesOnly;
    const char *prefix;		/* Of the class names of the marks. */
    uint32_t prefixLength;
    DelFallback fallback;	/* Where a del with no place near goes. */
    std::pmr::vector<Insertion> insertions;
    std::pmr::vector<Deletion> deletions;
    std::pmr::vector<Piece> pieces;
    std::pmr::vector<FormChange> forms;	/* Marks of form (form.cpp), */
    std::pmr::vector<char> titles;	/* and the bytes of their titles. */
    const Summary *summary = nullptr;	/* With -changesonly. */
    const std::pmr::vector<uint32_t> *changeNumbers = nullptr;
				/* With -numberchanges: the change of each
				 * edit operation, 0 for none. */
    std::pmr::vector<uint8_t> blockPlaces;	/* BlockPlace of each piece
						 * of the new text. */
    const char *insName = "ins";	/* The elements of the marks, */
    const char *delName = "del";	/* swapped for the old side, */
    const char *insClose = "</ins>";	/* and their end tags. */
    const char *delClose = "</del>";
};

/* How far a del may move, in pieces of the text, to find its place. */
const int kMoveLimit = 64;

/* The place of a del that is left out. */
const uint32_t kNoPlace = UINT32_MAX;

/*
 *----------------------------------------------------------------------
 *
 * UnitAt --
 *
 *	The piece of units that holds byte offset: the last at or after
 *	hint that starts at or before it, or hint. The search gallops from
 *	hint, so that walking a cursor through the whole text costs little
 *	more than the places it stops at.
 *
 *----------------------------------------------------------------------
 */

size_t
UnitAt(
    const UnitList &units,
    uint32_t offset,
    size_t hint)
{
    const size_t n = units.size();
    size_t k = hint, step = 1;
    while (k + step < n && units[k + step].start <= offset) {
	k += step;
	step *= 2;
    }
    /* Now the answer lies in [k, k + step). */
    size_t high = std::min(k + step, n);
    while (high - k > 1) {
	const size_t middle = k + (high - k) / 2;
	if (units[middle].start <= offset) {
	    k = middle;
	} else {
	    high = middle;
	}
    }
    return k;
}

/*
 *----------------------------------------------------------------------
 *
 * IsContent --
 *
 *	Is a piece content that a mark stops at: text with words, or an
 *	image?
 *
 *----------------------------------------------------------------------
 */

bool
IsContent(
    const HtmlUnit &u)
{
    if (u.flags & UF_EXCLUDED) {
	return false;
    }
    return (u.kind == UNIT_TEXT && (u.flags & UF_WORDS))
	    || (u.kind == UNIT_START && u.name == EL_IMG);
}

/*
 *----------------------------------------------------------------------
 *
 * ForEachPieceIn --
 *
 *	Calls visit(k, s, e) for each piece k that the bytes [from, to) of
 *	the text touch, in order, with the part [s, e) of it that they
 *	cover. The search for the first piece starts at *cursor, and
 *	leaves it there.
 *
 *----------------------------------------------------------------------
 */

template <typename Visit>
void
ForEachPieceIn(
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t *cursor,
    Visit visit)
{
    size_t k = UnitAt(units, from, *cursor);
    *cursor = k;
    for (; k + 1 < units.size() && units[k].start < to; ++k) {
	visit(k, std::max(from, units[k].start),
		std::min(to, units[k + 1].start));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PictureEnd, InPicture --
 *
 *	The end of the picture whose start tag is piece k, if its end tag
 *	ends at or before byte to and it holds only what a picture holds
 *	(sources, an img, comments, whitespace), else 0, so that an added
 *	picture is marked whole only where the mark stays balanced; whether
 *	the img of piece k is
 *	the img of a picture (after its start tag and sources, across
 *	whitespace and comments).
 *
 *----------------------------------------------------------------------
 */

uint32_t
PictureEnd(
    const UnitList &units,
    size_t k,
    uint32_t to)
{
    for (size_t j = k + 1; j + 1 < units.size()
	    && units[j + 1].start <= to; ++j) {
	const HtmlUnit &u = units[j];
	if (u.kind == UNIT_ENDTAG && u.name == EL_PICTURE) {
	    return units[j + 1].start;
	}
	const bool held = (u.kind == UNIT_START
		&& (u.name == EL_SOURCE || u.name == EL_IMG))
		|| u.kind == UNIT_COMMENT
		|| (u.kind == UNIT_TEXT && !(u.flags & UF_WORDS));
	if (!held) {
	    return 0;
	}
    }
    return 0;
}

bool
InPicture(
    const UnitList &units,
    size_t k)
{
    while (k > 0) {
	const HtmlUnit &u = units[--k];
	if (u.kind == UNIT_START && u.name == EL_PICTURE) {
	    return true;
	}
	const bool passed = (u.kind == UNIT_START && u.name == EL_SOURCE)
		|| u.kind == UNIT_COMMENT
		|| (u.kind == UNIT_TEXT && !(u.flags & UF_WORDS));
	if (!passed) {
	    return false;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * AddInsertions --
 *
 *	Adds the stretches of added words of the new text's bytes [from,
 *	to), for edit operation op. cursor is where the search for pieces
 *	starts.
 *
 *----------------------------------------------------------------------
 */

void
AddInsertions(
    MarkupPlan *plan,
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    uint32_t op,
    size_t *cursor)
{
    const char *text = plan->btext;
    bool open = false;
    uint32_t first = 0, last = 0;
    uint32_t skipTo = 0;	/* The end of an added picture. */
    auto flush = [&]() {
	if (open) {
	    plan->insertions.push_back({first, last, op});
	    open = false;
	}
    };
    ForEachPieceIn(units, from, to, cursor,
	    [&](size_t k, uint32_t s, uint32_t e) {
	const HtmlUnit &u = units[k];
	if (s < skipTo) {
	    return;
	}
	if (u.kind == UNIT_START && u.name == EL_PICTURE && s == u.start
		&& !(u.flags & UF_EXCLUDED)) {
	    /* A picture added whole is one image: its sources and its img
	     * stay together inside the mark. */
	    const uint32_t end = PictureEnd(units, k, to);
	    if (end != 0) {
		if (!open) {
		    first = s;
		    open = true;
		}
		last = skipTo = end;
		return;
	    }
	}
	if (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED)) {
	    const unsigned char *bytes
		    = reinterpret_cast<const unsigned char *>(text);
	    for (uint32_t p = s; p < e; ++p) {
		if (IsWhitespaceByte(bytes[p])) {
		    continue;
		}
		/* A no-break space is whitespace to a reader: no mark. */
		const int space = (bytes[p] == '&' || bytes[p] == 0xC2)
			? NoBreakSpaceLength(bytes + p, bytes + e) : 0;
		if (space > 0) {
		    p += space - 1;
		    continue;
		}
		if (!open) {
		    first = p;
		    open = true;
		}
		last = p + 1;
	    }
	    return;
	}
	const bool whole = s == u.start && e == units[k + 1].start;
	if (u.kind == UNIT_START && whole && !(u.flags & UF_EXCLUDED)
		&& (ElementFlags(u.name) & EF_IN_MARK)) {
	    if (u.name == EL_IMG && InPicture(units, k)) {
		flush();	/* No mark between a picture's sources and its
				 * img, which would break the picture. */
	    } else if (u.name == EL_IMG) {
		if (!open) {
		    first = s;
		    open = true;
		}
		last = e;
	    }
	    return;	/* A line or word break stays inside a stretch. */
	}
	flush();
    });
    flush();
}

/*
 *----------------------------------------------------------------------
 *
 * AddOldImage --
 *
 *	Adds a removed image, the old img tag [from, to), to the pieces of
 *	a del, written anew with its src and alt only, so that no other
 *	attribute of the old text (an event handler, an id) comes along;
 *	their values fully escaped (attrvalue.cpp).
 *
 * Results:
 *	False, adding nothing, for an image without a source.
 *
 *----------------------------------------------------------------------
 */

bool
AddOldImage(
    MarkupPlan *plan,
    const char *text,
    uint32_t from,
    uint32_t to)
{
    const char *src, *alt = "";
    uint32_t srcLength, altLength = 0;
    if (!FindAttribute(text + from, text + to, "src", &src, &srcLength)
	    || srcLength == 0) {
	return false;
    }
    FindAttribute(text + from, text + to, "alt", &alt, &altLength);
    static const Piece open = {"<img src=\"", 10};
    static const Piece middle = {"\" alt=\"", 7};
    static const Piece close = {"\">", 2};
    plan->pieces.push_back(open);
    AddAttributeValue(src, srcLength, &plan->pieces);
    plan->pieces.push_back(middle);
    AddAttributeValue(alt, altLength, &plan->pieces);
    plan->pieces.push_back(close);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * JoinReadsOtherSpace --
 *
 *	Would the bytes of prev, written right before the next bytes [next,
 *	next + length), read as another no-break space than prev does on
 *	its own (NoBreakSpaceLength): "&nbs" before "p;", "&#160" before
 *	"1"? The old words of a del are pieces of text that tags kept apart
 *	in the old text.
 *
 *----------------------------------------------------------------------
 */

bool
JoinReadsOtherSpace(
    const Piece &prev,
    const char *next,
    uint32_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(
	    prev.bytes);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(next);
    auto letterOrDigit = [](unsigned char c) {
	return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    };
    if (length == 0) {
	return false;
    }
    if (p[prev.length - 1] == 0xC2) {
	return q[0] == 0xA0;
    }
    /* The reference that prev ends in, if any: from its last "&" on,
     * letters, digits and "#" only. */
    uint32_t from = prev.length;
    while (from > 0 && (letterOrDigit(p[from - 1]) || p[from - 1] == '#')) {
	--from;
    }
    if (from == 0 || p[from - 1] != '&') {
	return false;
    }
    --from;
    uint32_t to = 0;
    while (to < length && letterOrDigit(q[to])) {
	++to;
    }
    to += (to < length && q[to] == ';');
    if (to == 0) {
	return false;
    }
    std::string joined(prev.bytes + from, prev.length - from);
    const unsigned char *alone = reinterpret_cast<const unsigned char *>(
	    joined.data());
    const int before = NoBreakSpaceLength(alone, alone + joined.size());
    joined.append(next, to);
    const unsigned char *both = reinterpret_cast<const unsigned char *>(
	    joined.data());
    return NoBreakSpaceLength(both, both + joined.size()) != before;
}

/*
 *----------------------------------------------------------------------
 *
 * AddOldWords --
 *
 *	Adds the words and images (AddOldImage) of the old text's bytes
 *	[from, to) as the pieces of one del; false if they hold none. A break between words that the
 *	old tags made (a block, a cell, a line break) becomes a space; a
 *	"<" at the end of a piece gets one too, so that it cannot start a
 *	tag with what follows, and so does a piece whose end would read as
 *	another no-break space with what follows (JoinReadsOtherSpace).
 *
 *----------------------------------------------------------------------
 */

bool
AddOldWords(
    MarkupPlan *plan,
    const char *text,
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t *cursor)
{
    static const Piece space = {" ", 1};
    const size_t firstPiece = plan->pieces.size();
    bool any = false, gap = false;
    ForEachPieceIn(units, from, to, cursor,
	    [&](size_t k, uint32_t s, uint32_t e) {
	const HtmlUnit &u = units[k];
	if (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED)) {
	    uint32_t p = s;
	    if (!any) {
		/* Whitespace before the first word, no-break spaces too, is
		 * left out: a del of whitespace alone is none. */
		const unsigned char *bytes
			= reinterpret_cast<const unsigned char *>(text);
		while (p < e) {
		    if (IsWhitespaceByte(bytes[p])) {
			++p;
			continue;
		    }
		    const int space = (bytes[p] == '&' || bytes[p] == 0xC2)
			    ? NoBreakSpaceLength(bytes + p, bytes + e) : 0;
		    if (space == 0) {
			break;
		    }
		    p += space;
		}
		if (p == e) {
		    return;
		}
	    }
	    if (any && plan->pieces.size() > firstPiece) {
		const Piece &prev = plan->pieces.back();
		const char before = prev.bytes[prev.length - 1];
		if (before == '<'
			|| JoinReadsOtherSpace(prev, text + p, e - p) || (gap
			&& !IsWhitespaceByte(static_cast<unsigned char>(before))
			&& !IsWhitespaceByte(static_cast<unsigned char>(text[p])))) {
		    plan->pieces.push_back(space);
		}
	    }
	    plan->pieces.push_back({text + p, e - p});
	    any = true;
	    gap = false;
	    return;
	}
	if (u.kind == UNIT_START && u.name == EL_IMG && s == u.start
		&& e == units[k + 1].start && !(u.flags & UF_EXCLUDED)
		&& AddOldImage(plan, text, u.start, e)) {
	    any = true;
	    gap = false;
	    return;
	}
	if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
		&& (!(ElementFlags(u.name) & EF_INLINE) || u.name == EL_BR)) {
	    gap = true;
	}
    });
    if (!any) {
	plan->pieces.resize(firstPiece);
    } else if (gap) {
	/* The removed run ended in a break: keep the old words apart from
	 * the new ones that follow. */
	plan->pieces.push_back(space);
    }
    return any;
}

/*
 *----------------------------------------------------------------------
 *
 * PlaceAllowed --
 *
 *	May a del stand just before byte at, which lies in piece k?
 *
 *----------------------------------------------------------------------
 */

bool
PlaceAllowed(
    const MarkupPlan *plan,
    const UnitList &units,
    size_t k,
    uint32_t at)
{
    const char *text = plan->btext;
    /* Never between the two bytes of a line end. */
    if (at > 0 && at < plan->blength && text[at - 1] == '\r'
	    && text[at] == '\n') {
	return false;
    }
    if (at == units[k].start) {
	return (units[k].flags & UF_OK_BEFORE) != 0;
    }
    return (units[k].flags & UF_OK_INSIDE) != 0;
}

/*
 * Where the placement of the dels has come to: the piece of the last
 * anchor, and the last piece before it, from the second on, before which
 * a del is at least read as one (UF_CLEAN_BEFORE), found by a scan that
 * has looked at the pieces up to scanned. The anchors come in ascending
 * order, so each piece is looked at once in all.
 */
struct PlaceCursor {
    size_t piece = 0;
    size_t scanned = 0;
    size_t clean = 0;		/* 0 while there is none. */
    size_t wordsOf = SIZE_MAX;	/* The text piece whose words lie in */
    uint32_t firstWord = 0;	/* [firstWord, lastWord): its first and */
    uint32_t lastWord = 0;	/* last byte that is not whitespace. */
};

/*
 *----------------------------------------------------------------------
 *
 * FindWords, ContentBefore, ContentAfter --
 *
 *	Does the part of piece k before byte at, or from it on, hold
 *	content? For a text piece, where its words begin and end is worked
 *	out once, whatever the number of dels placed in it.
 *
 *----------------------------------------------------------------------
 */

void
FindWords(
    const char *text,
    const UnitList &units,
    size_t k,
    PlaceCursor *cursor)
{
    if (cursor->wordsOf == k) {
	return;
    }
    uint32_t first = units[k].start, last = units[k + 1].start;
    while (first < last
	    && IsWhitespaceByte(static_cast<unsigned char>(text[first]))) {
	++first;
    }
    while (last > first
	    && IsWhitespaceByte(static_cast<unsigned char>(text[last - 1]))) {
	--last;
    }
    cursor->wordsOf = k;
    cursor->firstWord = first;
    cursor->lastWord = last;
}

bool
ContentBefore(
    const char *text,
    const UnitList &units,
    size_t k,
    uint32_t at,
    PlaceCursor *cursor)
{
    if (units[k].start >= at || !IsContent(units[k])) {
	return false;
    }
    if (units[k].kind != UNIT_TEXT) {
	return true;
    }
    FindWords(text, units, k, cursor);
    return cursor->firstWord < at;
}

bool
ContentAfter(
    const char *text,
    const UnitList &units,
    size_t k,
    uint32_t at,
    PlaceCursor *cursor)
{
    if (at >= units[k + 1].start || !IsContent(units[k])) {
	return false;
    }
    if (units[k].kind != UNIT_TEXT) {
	return true;
    }
    FindWords(text, units, k, cursor);
    return cursor->lastWord > at;
}

/*
 *----------------------------------------------------------------------
 *
 * PlaceDeletion --
 *
 *	Where a del that belongs before byte anchor of the new text goes:
 *	there if a del may stand there, else at the nearest place before
 *	it, or then after it, that is reached across tags, comments and
 *	whitespace only (never across words, so that the old words keep
 *	their order with the new ones), within kMoveLimit pieces; else as
 *	the page's fallback says: as near the anchor as it is still read as
 *	a del, at the end of a page of head only, or nowhere. The anchors of
 *	one result come in ascending order, each with the cursor the last
 *	one left.
 *
 * Results:
 *	The byte offset of the place, or kNoPlace for a del left out.
 *
 *----------------------------------------------------------------------
 */

uint32_t
PlaceDeletion(
    const MarkupPlan *plan,
    const UnitList &units,
    uint32_t anchor,
    PlaceCursor *cursor)
{
    const char *text = plan->btext;
    const size_t k = UnitAt(units, anchor, cursor->piece);
    cursor->piece = k;
    if (PlaceAllowed(plan, units, k, anchor)) {
	return anchor;
    }
    /* A line end split at the anchor: just after it, in the same text. */
    if (anchor > 0 && anchor < plan->blength && text[anchor - 1] == '\r'
	    && text[anchor] == '\n' && anchor + 1 < units[k + 1].start
	    && PlaceAllowed(plan, units, k, anchor + 1)) {
	return anchor + 1;
    }

    /* Back: to the start of the piece of the anchor, then piece by
     * piece, while no words are crossed. */
    auto back = [&](uint32_t *at) {
	if (ContentBefore(text, units, k, anchor, cursor)) {
	    return false;
	}
	for (size_t j = k, steps = 0; steps < kMoveLimit; ++steps) {
	    if (PlaceAllowed(plan, units, j, units[j].start)) {
		*at = units[j].start;
		return true;
	    }
	    if (j == 0 || IsContent(units[j - 1])) {
		break;
	    }
	    --j;
	}
	return false;
    };
    /* Forward: to the end of the piece of the anchor, then on. */
    auto forward = [&](uint32_t *at) {
	if (k + 1 >= units.size()
		|| ContentAfter(text, units, k, anchor, cursor)) {
	    return false;
	}
	for (size_t j = k + 1, steps = 0; j < units.size()
		&& steps < kMoveLimit; ++j, ++steps) {
	    if (PlaceAllowed(plan, units, j, units[j].start)) {
		*at = units[j].start;
		return true;
	    }
	    if (IsContent(units[j])) {
		break;
	    }
	}
	return false;
    };
    /* From inside a tag (one that holds a quoted ">"), the removed words
     * came after it: forward first. */
    uint32_t at;
    if (anchor > units[k].start && units[k].kind != UNIT_TEXT) {
	if (forward(&at) || back(&at)) {
	    return at;
	}
    } else if (back(&at) || forward(&at)) {
	return at;
    }
    /* No good place near. A page without a body: its end, or no place
     * at all (kNoPlace). */
    if (plan->fallback == FALLBACK_END) {
	return plan->blength;
    }
    if (plan->fallback == FALLBACK_NONE) {
	return kNoPlace;
    }
    /* Else the anchor if it is in text, else the nearest place before it
     * where a del is at least read as one (not inside a tag, raw text or
     * an excluded region; the start of the text is such a place). Going
     * back to it crosses no words. */
    if (units[k].kind == UNIT_TEXT && !(units[k].flags & UF_EXCLUDED)) {
	return anchor;
    }
    for (; cursor->scanned < k; ++cursor->scanned) {
	if (units[cursor->scanned + 1].flags & UF_CLEAN_BEFORE) {
	    cursor->clean = cursor->scanned + 1;
	}
    }
    return (cursor->clean > 0) ? units[cursor->clean].start : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * PutChangeNumber --
 *
 *	With -numberchanges, writes the attribute that numbers a mark of
 *	the edit operation op by its change, data-tagdelta-change="N"
 *	(with a space before it); nothing for an operation of no change (a
 *	mark of form of unchanged words) or without the option.
 *
 *----------------------------------------------------------------------
 */

void
PutChangeNumber(
    Output *out,
    const MarkupPlan *plan,
    uint32_t op)
{
    if (plan->changeNumbers == nullptr || (*plan->changeNumbers)[op] == 0) {
	return;
    }
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%u",
	    static_cast<unsigned>((*plan->changeNumbers)[op]));
    Put(out, " data-tagdelta-change=\"", 23);
    Put(out, digits, static_cast<size_t>(length));
    Put(out, "\"", 1);
}

/*
 *----------------------------------------------------------------------
 *
 * PutOpen --
 *
 *	Writes the start tag of one of our marks, with its class: for
 *	example <ins class="tagdelta-ins">.
 *
 *----------------------------------------------------------------------
 */

void
PutOpen(
    Output *out,
    const MarkupPlan *plan,
    const char *element,
    uint32_t op)
{
    Put(out, "<", 1);
    Put(out, element, 3);
    Put(out, " class=\"", 8);
    Put(out, plan->prefix, plan->prefixLength);
    Put(out, "-", 1);
    Put(out, element, 3);
    Put(out, "\"", 1);
    PutChangeNumber(out, plan, op);
    Put(out, ">", 1);
}

/* Is the byte part of a word: no whitespace and no tag's bracket? */
bool
IsWordByte(
    char c)
{
    return !IsWhitespaceByte(static_cast<unsigned char>(c)) && c != '<'
	    && c != '>';
}

/* ASCII punctuation, but for "&", which starts a character reference
 * that most often stands for a letter. */
bool
IsPunctuationByte(
    char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x21 && u <= 0x2F && u != '&') || (u >= 0x3A && u <= 0x40)
	    || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

/* Does the stretch from first end in a no-break space, which parts words
 * as a space does? The longest way to write one, "&#x000A0;" and the
 * like, is a few bytes; leading zeros past that are not looked for. */
bool
EndsInNoBreakSpace(
    const char *first,
    const char *before)
{
    const auto *b = reinterpret_cast<const unsigned char *>(before);
    for (const auto *p = b - 1;
	    p >= reinterpret_cast<const unsigned char *>(first) && b - p <= 12;
	    --p) {
	if ((*p == '&' || *p == 0xC2) && NoBreakSpaceLength(p, b) == b - p) {
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * RunTogether --
 *
 *	Would a reader take the character that ends at before (in a
 *	stretch of bytes from first) and the one that starts at after
 *	(before end), with nothing between them, for parts of one word?
 *	Not where either is whitespace or a tag's bracket, either is of a
 *	script written without spaces, whose characters are read one by one
 *	and never take a space between them, or both are punctuation
 *	("Hi!?").
 *
 *----------------------------------------------------------------------
 */

bool
RunTogether(
    const char *first,
    const char *before,
    const char *after,
    const char *end)
{
    if (before <= first || after >= end || !IsWordByte(before[-1])
	    || !IsWordByte(after[0])
	    || (IsPunctuationByte(before[-1]) && IsPunctuationByte(after[0]))
	    || EndsInNoBreakSpace(first, before)
	    || NoBreakSpaceLength(reinterpret_cast<const unsigned char *>(after),
		    reinterpret_cast<const unsigned char *>(end)) > 0) {
	return false;
    }
    /* The start of the character before: back over the continuation
     * bytes of UTF-8, three at most. */
    const char *lead = before - 1;
    for (int k = 0; k < 3 && lead > first
	    && (static_cast<unsigned char>(*lead) & 0xC0) == 0x80; ++k) {
	--lead;
    }
    return !InScriptWithoutSpaces(lead, before)
	    && !InScriptWithoutSpaces(after, end);
}

/* The first and the last piece of a del that hold bytes; false if none
 * does. */
bool
OuterPieces(
    const MarkupPlan *plan,
    const Deletion &d,
    const Piece **first,
    const Piece **last)
{
    uint32_t f = d.first, e = d.end;
    while (f < e && plan->pieces[f].length == 0) {
	++f;
    }
    while (e > f && plan->pieces[e - 1].length == 0) {
	--e;
    }
    if (f == e) {
	return false;
    }
    *first = &plan->pieces[f];
    *last = &plan->pieces[e - 1];
    return true;
}

/* Does the piece lie in the old text with a byte of it on either side
 * (before its start if before, else after its end) that is no part of a
 * word: whitespace or a tag between its words and the ones there? */
bool
PartedInOld(
    const MarkupPlan *plan,
    const Piece &piece,
    bool before)
{
    const char *old = plan->atext, *oldEnd = plan->atext + plan->alength;
    const char *end = piece.bytes + piece.length;
    if (piece.bytes < old || end > oldEnd) {
	return false;	/* Written anew: a space or an image. */
    }
    if (before) {
	return piece.bytes > old && !IsWordByte(piece.bytes[-1]);
    }
    return end < oldEnd && !IsWordByte(*end);
}

/*
 *----------------------------------------------------------------------
 *
 * PastInlineTags --
 *
 *	Where a reader next sees something, or words are parted, from byte
 *	at of the new text on: past the tags of inline elements that hold
 *	content (b, code, a, ...) and the comments that start there, within
 *	kMoveLimit pieces; at itself if none starts there. A line break, an
 *	image or another void element, a block's tag and text all stop it.
 *
 *----------------------------------------------------------------------
 */

uint32_t
PastInlineTags(
    const UnitList &units,
    uint32_t at,
    size_t *cursor)
{
    size_t k = UnitAt(units, at, *cursor);
    *cursor = k;
    if (units[k].start != at) {
	return at;
    }
    for (int steps = 0; k + 1 < units.size() && steps < kMoveLimit;
	    ++k, ++steps) {
	const HtmlUnit &u = units[k];
	const uint32_t flags = ElementFlags(u.name);
	const bool passed = !(u.flags & UF_EXCLUDED)
		&& (u.kind == UNIT_COMMENT
		|| ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
			&& (flags & EF_INLINE) && !(flags & EF_VOID)));
	if (!passed) {
	    break;
	}
    }
    return units[k].start;
}

/* What the result shows on one side of a del. */
enum Neighbour {
    NEXT_TO_TEXT,	/* The new text, or a mark of form over it. */
    NEXT_TO_INS,
    NEXT_TO_DEL,	/* A del of words. */
    NEXT_TO_BLOCKS	/* Removed blocks, or the start or end of the text. */
};

/*
 *----------------------------------------------------------------------
 *
 * SpaceDeletions --
 *
 *	Decides where a del of words gets a space inside it, before or
 *	after its words, so that they do not run into the words that the
 *	result shows next to them (RunTogether):
 *
 *	- next to an ins or another del, whose words never stood next to
 *	  its own, wherever they would run together: "beta" -> "stable" is
 *	  <del>beta </del><ins>stable</ins>, not "betastable"; the same
 *	  across the tags of inline elements of the new text alone
 *	  (<del>old </del><i><ins>new</ins></i>, PastInlineTags);
 *	- next to a word of the new text, only where the old text had
 *	  whitespace or a tag between the two: "one two three" -> "one"
 *	  puts the del right after "one", and without a space a reader would
 *	  see "onetwo three"; a removed "!" after "Welcome" stays as it is.
 *
 *	The space lies inside the del, so that the new text outside the
 *	marks is untouched. The walk takes the marks in the order and at
 *	the places WriteMarkup writes them.
 *
 * Side effects:
 *	Sets spaceBefore and spaceAfter of the dels of plan.
 *
 *----------------------------------------------------------------------
 */

void
SpaceDeletions(
    MarkupPlan *plan,
    const UnitList &units)
{
    const std::pmr::vector<Insertion> &ins = plan->insertions;
    std::pmr::vector<Deletion> &del = plan->deletions;
    const std::pmr::vector<FormChange> &form = plan->forms;
    const char *text = plan->btext, *textEnd = plan->btext + plan->blength;
    size_t si = 0, di = 0, fi = 0, unitCursor = 0;
    uint32_t cursor = 0;
    Neighbour last = NEXT_TO_BLOCKS;
    while (si < ins.size() || di < del.size() || fi < form.size()) {
	const uint32_t nextDel = (di < del.size()) ? del[di].at : UINT32_MAX;
	const uint32_t nextIns = (si < ins.size()) ? ins[si].open : UINT32_MAX;
	const uint32_t nextForm = (fi < form.size()) ? form[fi].open
		: UINT32_MAX;
	if (nextIns < nextDel && nextIns <= nextForm) {
	    cursor = ins[si++].close;
	    last = NEXT_TO_INS;
	    continue;
	}
	if (nextForm < nextDel) {
	    cursor = form[fi++].close;
	    last = NEXT_TO_TEXT;
	    continue;
	}
	const uint32_t at = std::max(nextDel, cursor);
	if (at > cursor && !(last == NEXT_TO_INS
		&& PastInlineTags(units, cursor, &unitCursor) >= at)) {
	    last = NEXT_TO_TEXT;
	}
	Deletion &d = del[di++];
	const Piece *first, *end;
	if (d.blocks || !OuterPieces(plan, d, &first, &end)) {
	    cursor = at;
	    last = NEXT_TO_BLOCKS;
	    continue;
	}
	const char *words = first->bytes, *wordsEnd = end->bytes + end->length;
	if (last == NEXT_TO_INS) {
	    const Insertion &m = ins[si - 1];
	    d.spaceBefore = RunTogether(text + m.open, text + m.close,
		    words, first->bytes + first->length);
	} else if (last == NEXT_TO_TEXT) {
	    d.spaceBefore = RunTogether(text, text + at, words,
		    first->bytes + first->length)
		    && PartedInOld(plan, *first, true);
	}

	/* What is written next at the same place. */
	const uint32_t followingDel = (di < del.size()) ? del[di].at
		: UINT32_MAX;
	const Piece *nextFirst, *nextEnd;
	if (followingDel <= at && !del[di].blocks
		&& OuterPieces(plan, del[di], &nextFirst, &nextEnd)) {
	    d.spaceAfter = RunTogether(end->bytes, wordsEnd, nextFirst->bytes,
		    nextFirst->bytes + nextFirst->length);
	} else if (followingDel > at && si < ins.size()
		&& ins[si].open <= nextForm && ins[si].open < followingDel
		&& PastInlineTags(units, at, &unitCursor) == ins[si].open) {
	    d.spaceAfter = RunTogether(end->bytes, wordsEnd,
		    text + ins[si].open, text + ins[si].close);
	} else if (followingDel > at) {
	    d.spaceAfter = RunTogether(end->bytes, wordsEnd, text + at,
		    textEnd) && PartedInOld(plan, *end, false);
	}
	cursor = at;
	last = NEXT_TO_DEL;	/* The space between two dels is decided by
				 * the first. */
    }
}

void
PutDel(
    Output *out,
    const MarkupPlan *plan,
    const Deletion &d)
{
    if (d.blocks) {
	/* Each mark of the blocks ends its class with kBlockMarkClassEnd,
	 * where its number goes. */
	for (uint32_t p = d.first; p < d.end; ++p) {
	    if (plan->changeNumbers != nullptr
		    && plan->pieces[p].bytes == kBlockMarkClassEnd) {
		Put(out, kBlockMarkClassEnd, 5);
		PutChangeNumber(out, plan, d.op);
		Put(out, ">", 1);
		continue;
	    }
	    Put(out, plan->pieces[p].bytes, plan->pieces[p].length);
	}
	return;
    }
    PutOpen(out, plan, plan->delName, d.op);
    if (d.spaceBefore) {
	Put(out, " ", 1);
    }
    for (uint32_t p = d.first; p < d.end; ++p) {
	Put(out, plan->pieces[p].bytes, plan->pieces[p].length);
    }
    if (d.spaceAfter) {
	Put(out, " ", 1);
    }
    Put(out, plan->delClose, 6);
}

void
PutIns(
    Output *out,
    const MarkupPlan *plan,
    const Insertion &m)
{
    PutOpen(out, plan, plan->insName, m.op);
    Put(out, plan->btext + m.open, m.close - m.open);
    Put(out, plan->insClose, 6);
}

/* A mark of form: <span class="PREFIX-form" title="...">words</span>. */
void
PutForm(
    Output *out,
    const MarkupPlan *plan,
    const FormChange &f)
{
    Put(out, "<span class=\"", 13);
    Put(out, plan->prefix, plan->prefixLength);
    Put(out, "-form\" title=\"", 14);
    Put(out, plan->titles.data() + f.title, f.titleLength);
    Put(out, "\"", 1);
    PutChangeNumber(out, plan, f.op);
    Put(out, ">", 1);
    Put(out, plan->btext + f.open, f.close - f.open);
    Put(out, "</span>", 7);
}

/*
 * The marks of the summary (summary.cpp), by kind.
 */
enum SummaryKind { SUMMARY_DEL, SUMMARY_INS, SUMMARY_FORM };

/*
 *----------------------------------------------------------------------
 *
 * ListSummaryMarks --
 *
 *	The marks of the full result in the order WriteMarkup writes them,
 *	each with the bytes of the new text it stands for, for the summary.
 *
 *----------------------------------------------------------------------
 */

void
ListSummaryMarks(
    const MarkupPlan *plan,
    std::pmr::vector<SummaryMark> *marks)
{
    const std::pmr::vector<Insertion> &ins = plan->insertions;
    const std::pmr::vector<Deletion> &del = plan->deletions;
    const std::pmr::vector<FormChange> &form = plan->forms;
    marks->reserve(ins.size() + del.size() + form.size());
    uint32_t si = 0, di = 0, fi = 0, cursor = 0;
    while (si < ins.size() || di < del.size() || fi < form.size()) {
	const uint32_t nextDel = (di < del.size()) ? del[di].at : UINT32_MAX;
	const uint32_t nextIns = (si < ins.size()) ? ins[si].open : UINT32_MAX;
	const uint32_t nextForm = (fi < form.size()) ? form[fi].open
		: UINT32_MAX;
	if (nextDel <= nextIns && nextDel <= nextForm) {
	    cursor = std::max(nextDel, cursor);
	    marks->push_back({cursor, cursor, SUMMARY_DEL, di++});
	} else if (nextIns <= nextForm) {
	    cursor = ins[si].close;
	    marks->push_back({nextIns, cursor, SUMMARY_INS, si++});
	} else {
	    cursor = form[fi].close;
	    marks->push_back({nextForm, cursor, SUMMARY_FORM, fi++});
	}
    }
}

/* Writes mark index of the kind kind, for WriteSummary. */
void
PutSummaryMark(
    Output *out,
    const void *clientData,
    uint32_t kind,
    uint32_t index)
{
    const MarkupPlan *plan = static_cast<const MarkupPlan *>(clientData);
    switch (static_cast<SummaryKind>(kind)) {
    case SUMMARY_DEL:
	PutDel(out, plan, plan->deletions[index]);
	break;
    case SUMMARY_INS:
	PutIns(out, plan, plan->insertions[index]);
	break;
    case SUMMARY_FORM:
	PutForm(out, plan, plan->forms[index]);
	break;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WriteMarkup --
 *
 *	The new text with its marks, or with -changesonly their summary.
 *
 *----------------------------------------------------------------------
 */

void
WriteMarkup(
    Output *out,
    const void *clientData)
{
    const MarkupPlan *plan = static_cast<const MarkupPlan *>(clientData);
    const std::pmr::vector<Insertion> &ins = plan->insertions;
    const std::pmr::vector<Deletion> &del = plan->deletions;
    const std::pmr::vector<FormChange> &form = plan->forms;
    size_t si = 0, di = 0, fi = 0;

    if (plan->changesOnly) {
	WriteSummary(out, *plan->summary, PutSummaryMark, plan);
	return;
    }

    /* A del whose place falls inside a mark of form goes after it. */
    uint32_t cursor = 0;
    while (si < ins.size() || di < del.size() || fi < form.size()) {
	const uint32_t nextDel = (di < del.size()) ? del[di].at : UINT32_MAX;
	const uint32_t nextIns = (si < ins.size()) ? ins[si].open : UINT32_MAX;
	const uint32_t nextForm = (fi < form.size()) ? form[fi].open
		: UINT32_MAX;
	if (nextDel <= nextIns && nextDel <= nextForm) {
	    const uint32_t at = std::max(nextDel, cursor);
	    Put(out, plan->btext + cursor, at - cursor);
	    cursor = at;
	    PutDel(out, plan, del[di++]);
	} else if (nextIns <= nextForm) {
	    Put(out, plan->btext + cursor, nextIns - cursor);
	    PutIns(out, plan, ins[si]);
	    cursor = ins[si++].close;
	} else {
	    Put(out, plan->btext + cursor, nextForm - cursor);
	    PutForm(out, plan, form[fi]);
	    cursor = form[fi++].close;
	}
    }
    Put(out, plan->btext + cursor, plan->blength - cursor);
}

/*
 * Where the walk for preformatted text has come to: the first piece not
 * yet looked at, and how many pre and listing elements are open before
 * it. The places of the dels come in ascending order.
 */
struct PreCursor {
    size_t piece = 0;
    int depth = 0;
};

/*
 *----------------------------------------------------------------------
 *
 * MidLineInPre --
 *
 *	Does byte at of the new text lie in a pre or listing element, after
 *	the start of a line of it (text other than a line break before it,
 *	across tags)?
 *
 *----------------------------------------------------------------------
 */

bool
MidLineInPre(
    const MarkupPlan *plan,
    const UnitList &units,
    uint32_t at,
    PreCursor *cursor)
{
    for (; cursor->piece + 1 < units.size()
	    && units[cursor->piece].start < at; ++cursor->piece) {
	const HtmlUnit &u = units[cursor->piece];
	if (!(u.flags & UF_EXCLUDED)
		&& (u.name == EL_PRE || u.name == EL_LISTING)) {
	    if (u.kind == UNIT_START) {
		++cursor->depth;
	    } else if (u.kind == UNIT_ENDTAG && cursor->depth > 0) {
		--cursor->depth;
	    }
	}
    }
    if (cursor->depth == 0) {
	return false;
    }
    for (uint32_t p = at; p > 0;) {
	const HtmlUnit &u = units[UnitAt(units, p - 1, 0)];
	if (u.kind == UNIT_TEXT) {
	    const char c = plan->btext[p - 1];
	    return c != '\n' && c != '\r';
	}
	if (u.name == EL_PRE || u.name == EL_LISTING) {
	    return false;
	}
	p = u.start;
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * JoinLines --
 *
 *	Writes each line break (LF, CR or CR LF) of the pieces [first, end)
 *	of a del as one space, so that a del in the middle of a line of
 *	preformatted text does not break the line that the new text keeps
 *	whole.
 *
 *----------------------------------------------------------------------
 */

void
JoinLines(
    MarkupPlan *plan,
    size_t first)
{
    static const Piece space = {" ", 1};
    std::pmr::vector<Piece> old(plan->pieces.begin() + first,
	    plan->pieces.end(), plan->pieces.get_allocator());
    plan->pieces.resize(first);
    for (const Piece &piece : old) {
	uint32_t from = 0;
	for (uint32_t k = 0; k < piece.length; ++k) {
	    const char c = piece.bytes[k];
	    if (c != '\n' && c != '\r') {
		continue;
	    }
	    if (k > from) {
		plan->pieces.push_back({piece.bytes + from, k - from});
	    }
	    if (c == '\r' && k + 1 < piece.length && piece.bytes[k + 1] == '\n') {
		++k;
	    }
	    plan->pieces.push_back(space);
	    from = k + 1;
	}
	if (from < piece.length) {
	    plan->pieces.push_back({piece.bytes + from, piece.length - from});
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PlanMarks --
 *
 *	Decides every mark of the result: for each removed run the old
 *	words and the place of their del, for each added run its ins;
 *	none for an operation that has a mark of form in plan (an image
 *	whose text changed, FindFormChanges).
 *
 * Results:
 *	The marks in plan, in the order of the edit operations.
 *
 *----------------------------------------------------------------------
 */

/* Inlined into each caller, as it was into HtmlMarkup alone: out of line,
 * markup runs some 4 % slower on pages of many excluded regions. */
__attribute__((always_inline)) inline void
PlanMarks(
    const Diff &diff,
    const UnitList &aunits,
    const UnitList &bunits,
    MarkupPlan *plan)
{
    size_t removals = 0, additions = 0;
    for (const Opcode &op : *diff.opcodes) {
	removals += op.tag == OP_DELETE || op.tag == OP_REPLACE;
	additions += op.tag == OP_INSERT || op.tag == OP_REPLACE;
    }
    plan->deletions.reserve(removals);
    plan->pieces.reserve(removals);
    plan->insertions.reserve(additions);
    size_t acursor = 0, bcursor = 0;
    const BlockTexts texts{diff.atext, diff.btext,
	    static_cast<uint32_t>(diff.alength), plan->blength, &aunits,
	    &bunits, &plan->blockPlaces, plan->prefix, plan->prefixLength};
    PlaceCursor placeCursor;
    PreCursor preCursor;
    uint32_t lastAt = 0;
    size_t formCursor = 0;
    for (uint32_t n = 0; n < diff.opcodes->size(); ++n) {
	const Opcode &op = (*diff.opcodes)[n];
	if (op.tag == OP_EQUAL) {
	    continue;
	}
	/* An image whose text alone changed has its mark of form. */
	while (formCursor < plan->forms.size()
		&& plan->forms[formCursor].op < n) {
	    ++formCursor;
	}
	bool imageText = false;
	for (size_t f = formCursor; f < plan->forms.size()
		&& plan->forms[f].op == n; ++f) {
	    imageText |= !plan->forms[f].embed;
	}
	if (imageText) {
	    continue;
	}
	const uint32_t bfrom = TokenOffset(*diff.b, diff.btext,
		diff.blength, op.j1);
	if (op.tag == OP_DELETE && !plan->blockPlaces.empty()) {
	    /* Whole blocks removed: written as blocks, if a place near
	     * takes them. It may be across the equal runs either side. */
	    const Opcode *before = (n > 0) ? &(*diff.opcodes)[n - 1] : nullptr;
	    const Opcode *after = (n + 1 < diff.opcodes->size())
		    ? &(*diff.opcodes)[n + 1] : nullptr;
	    RemovedRun run{
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2),
		    bfrom,
		    (before != nullptr && before->tag == OP_EQUAL)
			    ? TokenOffset(*diff.b, diff.btext, diff.blength,
				    before->j1) : bfrom,
		    (after == nullptr) ? plan->blength
			    : (after->tag == OP_EQUAL) ? TokenOffset(*diff.b,
				    diff.btext, diff.blength, after->j2) : bfrom};
	    run.bmin = std::max(run.bmin, lastAt);
	    const size_t firstPiece = plan->pieces.size();
	    uint32_t at;
	    if (run.bmin <= bfrom
		    && AddRemovedBlocks(texts, run, &plan->pieces, &at)) {
		lastAt = at;
		plan->deletions.push_back({at,
			static_cast<uint32_t>(firstPiece),
			static_cast<uint32_t>(plan->pieces.size()), n, true,
			false, false});
		continue;
	    }
	}
	if (op.tag == OP_DELETE || op.tag == OP_REPLACE) {
	    const size_t firstPiece = plan->pieces.size();
	    if (AddOldWords(plan, diff.atext, aunits,
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2),
		    &acursor)) {
		uint32_t at = PlaceDeletion(plan, bunits, bfrom,
			&placeCursor);
		if (at == kNoPlace) {
		    plan->pieces.resize(firstPiece);	/* Left out. */
		} else {
		    at = std::max(at, lastAt);
		    lastAt = at;
		    if (MidLineInPre(plan, bunits, at, &preCursor)) {
			JoinLines(plan, firstPiece);
		    }
		    plan->deletions.push_back({at,
			    static_cast<uint32_t>(firstPiece),
			    static_cast<uint32_t>(plan->pieces.size()), n,
			    false, false, false});
		}
	    }
	}
	if (op.tag == OP_INSERT || op.tag == OP_REPLACE) {
	    AddInsertions(plan, bunits, bfrom,
		    TokenOffset(*diff.b, diff.btext, diff.blength, op.j2), n,
		    &bcursor);
	}
    }
}

/* Sets the texts of diff, its edit operations and the fallback of its
 * dels in a plan. */
void
SetPlanTexts(
    const Diff &diff,
    DelFallback fallback,
    MarkupPlan *plan)
{
    plan->atext = diff.atext;
    plan->alength = static_cast<uint32_t>(diff.alength);
    plan->btext = diff.btext;
    plan->blength = static_cast<uint32_t>(diff.blength);
    plan->opcodes = diff.opcodes;
    plan->fallback = fallback;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ScanTexts --
 *
 *	Cuts both texts of diff, a readable alignment (readable.cpp), into
 *	their pieces: the new text whole, with the places where a del may
 *	stand; the old text only where it differs from the new one. Its
 *	unchanged stretches are the new text's bytes: where the new text
 *	reads plain text at both ends of one, the scan of the old text,
 *	reading plain text at its start, passes over it and goes on in the
 *	same state. Only the removed runs need its pieces. The scan reads
 *	the tokens of each text with their words cut into units (ScanTokens),
 *	made for one text at a time in memory from tables. Before the old
 *	text is cut, a picture that the edit operations *opcodes (those of
 *	diff) change in part is made one operation (WholePictures), which
 *	lists in *embeds the pictures, svg and math elements they touch.
 *
 * Results:
 *	The pieces in aunits and bunits, and if asked the kind of removed
 *	block that may stand before each piece of the new text; where a del
 *	goes that finds no place near its words (FindMarkablePlaces).
 *
 *----------------------------------------------------------------------
 */

DelFallback
ScanTexts(
    const Diff &diff,
    std::pmr::vector<Opcode> *opcodes,
    std::pmr::vector<uint32_t> *embeds,
    std::pmr::memory_resource *arena,
    std::pmr::memory_resource *tables,
    UnitList *aunits,
    UnitList *bunits,
    std::pmr::vector<uint8_t> *blockPlaces)
{
    ReadableScan scan(tables);
    ScanTokens(diff, true, &scan);
    std::pmr::vector<uint32_t> tokenKinds(scan.noBreakSpace + 1, 0, arena);
    ScanHtml(diff.btext, diff.blength, scan.tokens, scan.numbers.data(),
	    &tokenKinds, nullptr, bunits);
    const DelFallback fallback = FindMarkablePlaces(diff.btext, bunits,
	    blockPlaces);
    WholePictures(diff, *bunits, opcodes, embeds);

    /* Room for what most texts need, taken at once: a vector that grows
     * in the arena leaves each of its old buffers behind. */
    size_t equal = 0;
    for (const Opcode &op : *diff.opcodes) {
	equal += op.tag == OP_EQUAL;
    }
    std::pmr::vector<SkipRange> skips(arena);
    skips.reserve(equal);
    size_t cleanCursor = 0;
    auto clean = [&](uint32_t offset) {
	const size_t k = UnitAt(*bunits, offset, cleanCursor);
	cleanCursor = k;
	const HtmlUnit &u = (*bunits)[k];
	return (offset == u.start) ? (u.flags & UF_CLEAN_BEFORE) != 0
		: (u.kind == UNIT_TEXT && !(u.flags & UF_EXCLUDED));
    };
    for (const Opcode &op : *diff.opcodes) {
	if (op.tag == OP_EQUAL
		&& clean(TokenOffset(*diff.b, diff.btext, diff.blength, op.j1))
		&& clean(TokenOffset(*diff.b, diff.btext, diff.blength,
			op.j2))) {
	    skips.push_back({
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2)});
	}
    }
    ScanTokens(diff, false, &scan);
    ScanHtml(diff.atext, diff.alength, scan.tokens, scan.numbers.data(),
	    &tokenKinds, &skips, aunits);
    return fallback;
}

/*
 *----------------------------------------------------------------------
 *
 * MayWriteBlocks --
 *
 *	May markup write a removed run of diff as blocks? Only a run that is
 *	removed alone may be, and not with -changesonly: the places of
 *	blocks (a byte a unit, ScanTexts) are found only then.
 *
 *----------------------------------------------------------------------
 */

bool
MayWriteBlocks(
    const Diff &diff,
    int changesOnly)
{
    if (changesOnly) {
	return false;
    }
    for (const Opcode &op : *diff.opcodes) {
	if (op.tag == OP_DELETE) {
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ListMarkedOperations --
 *
 *	Decides the marks of markup's full result as HtmlMarkup does, from
 *	the texts of diff cut by ScanTexts (with the places of blocks where
 *	MayWriteBlocks says so, which are taken from *blockPlaces) and the
 *	marks of form (FindFormChanges), and says which edit operations they
 *	mark, without writing them.
 *
 * Results:
 *	In *marked, one entry an edit operation, the OperationMark bits of
 *	the marks that markup writes for it.
 *
 *----------------------------------------------------------------------
 */

void
ListMarkedOperations(
    const Diff &diff,
    const UnitList &aunits,
    const UnitList &bunits,
    DelFallback fallback,
    std::pmr::vector<uint8_t> *blockPlaces,
    const std::pmr::vector<FormChange> &forms,
    std::pmr::vector<uint8_t> *marked)
{
    MarkupPlan plan(marked->get_allocator().resource());
    SetPlanTexts(diff, fallback, &plan);
    plan.changesOnly = 0;
    plan.prefix = "tagdelta";
    plan.prefixLength = 8;
    plan.forms.assign(forms.begin(), forms.end());
    plan.blockPlaces = std::move(*blockPlaces);
    PlanMarks(diff, aunits, bunits, &plan);

    marked->assign(diff.opcodes->size(), 0);
    for (const Insertion &m : plan.insertions) {
	(*marked)[m.op] |= MARKED_INS;
    }
    for (const Deletion &d : plan.deletions) {
	(*marked)[d.op] |= MARKED_DEL;
    }
    for (const FormChange &f : forms) {
	if ((*diff.opcodes)[f.op].tag != OP_EQUAL || f.embed) {
	    (*marked)[f.op] |= MARKED_FORM;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * NumberChanges --
 *
 *	The change of each edit operation of a plan's marks, numbered from
 *	1 in the order of the operations, as stats counts them
 *	(ListMarkedOperations): an operation that gets an ins, a del or a
 *	mark of form for words it changes is one change; 0 for the others.
 *
 *----------------------------------------------------------------------
 */

static void
NumberChanges(
    const MarkupPlan &plan,
    std::pmr::vector<uint32_t> *numbers)
{
    numbers->assign(plan.opcodes->size(), 0);
    for (const Insertion &m : plan.insertions) {
	(*numbers)[m.op] = 1;
    }
    for (const Deletion &d : plan.deletions) {
	(*numbers)[d.op] = 1;
    }
    for (const FormChange &f : plan.forms) {
	if ((*plan.opcodes)[f.op].tag != OP_EQUAL) {
	    (*numbers)[f.op] = 1;
	}
    }
    uint32_t change = 0;
    for (uint32_t &n : *numbers) {
	n = n ? ++change : 0;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SwapSides --
 *
 *	The edit operations that make the old text of diff from its new
 *	one: each of *ops with its two ranges exchanged, an insertion made
 *	a deletion and a deletion an insertion.
 *
 *----------------------------------------------------------------------
 */

static void
SwapSides(
    const std::pmr::vector<Opcode> &ops,
    std::pmr::vector<Opcode> *swapped)
{
    swapped->reserve(ops.size());
    for (const Opcode &op : ops) {
	const OpTag tag = (op.tag == OP_INSERT) ? OP_DELETE
		: (op.tag == OP_DELETE) ? OP_INSERT : op.tag;
	swapped->push_back({tag, op.j1, op.j2, op.i1, op.i2});
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CarryNumbers --
 *
 *	The change numbers of the edit operations *swapped, the operations
 *	ops (numbered by *numbers) with their sides exchanged (SwapSides)
 *	and then some runs of them made one (WholePictures, on the old
 *	text): each operation of *swapped takes the first number of those
 *	it is made of, so that change N of the old side is change N of the
 *	new one.
 *
 *----------------------------------------------------------------------
 */

static void
CarryNumbers(
    const std::pmr::vector<Opcode> &ops,
    const std::pmr::vector<uint32_t> &numbers,
    const std::pmr::vector<Opcode> &swapped,
    std::pmr::vector<uint32_t> *carried)
{
    carried->assign(swapped.size(), 0);
    size_t k = 0;
    for (size_t n = 0; n < swapped.size(); ++n) {
	/* Both lists cover both texts in order, so the operations of ops
	 * that make up swapped[n] are the next ones that end inside it. */
	const Opcode &s = swapped[n];
	while (k < ops.size() && ops[k].i2 <= s.j2 && ops[k].j2 <= s.i2) {
	    if ((*carried)[n] == 0) {
		(*carried)[n] = numbers[k];
	    }
	    ++k;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MarkOldSide --
 *
 *	Markup's result for the old side (-side old) of diff, an alignment
 *	of old and new text by DiffReadable: the old text written whole as
 *	it is, its removed words in place in dels, the added words of the
 *	new text as ins where a del would stand on the new side. It is the
 *	new side's writer with the texts and the roles of ins and del
 *	exchanged, so the same rules hold with old and new swapped. Removed
 *	blocks stand as the old text's own blocks with their words in dels;
 *	added blocks are written as words, not as blocks; there are no
 *	marks of form (they say how the new text differs from the old one,
 *	and stand on the new side). The changes are numbered as on the new
 *	side: the new side's marks are planned first, and decide which
 *	operations are changes.
 *
 * Results:
 *	TCL_OK with the marked-up old text as the interpreter result;
 *	TCL_ERROR if it would be longer than a Tcl value can be.
 *
 *----------------------------------------------------------------------
 */

/* Out of line, so that HtmlMarkup's own path is compiled as before. */
static __attribute__((noinline)) int
MarkOldSide(
    TagDeltaInfo *info,
    const Diff &diff,
    Workspace *workspace,
    const MarkupOptions &options)
{
    std::pmr::memory_resource *arena = &workspace->arena;

    /* The new side's plan: its pictures made whole, its changes. */
    UnitList aunits(arena), bunits(arena);
    std::pmr::vector<uint32_t> embeds(arena);
    MarkupPlan forward(arena);
    DelFallback fallback = ScanTexts(diff, &workspace->opcodes, &embeds,
	    arena, workspace->tables, &aunits, &bunits,
	    MayWriteBlocks(diff, 0) ? &forward.blockPlaces : nullptr);
    std::pmr::vector<uint32_t> numbers(arena);
    if (options.numberChanges) {
	SetPlanTexts(diff, fallback, &forward);
	forward.changesOnly = 0;
	forward.prefix = options.classPrefix;
	forward.prefixLength = static_cast<uint32_t>(options.prefixLength);
	FindFormChanges(diff, aunits, bunits, embeds, &forward.forms,
		nullptr);
	PlanMarks(diff, aunits, bunits, &forward);
	NumberChanges(forward, &numbers);
    }

    /* The old side: the same alignment, seen from the new text. */
    std::pmr::vector<Opcode> swappedOps(arena);
    SwapSides(*diff.opcodes, &swappedOps);
    const Diff swapped{diff.btext, diff.atext, diff.blength, diff.alength,
	    diff.b, diff.a, diff.bnumbers, diff.anumbers, diff.numbers,
	    &swappedOps};
    UnitList newUnits(arena), oldUnits(arena);
    embeds.clear();
    fallback = ScanTexts(swapped, &swappedOps, &embeds, arena,
	    workspace->tables, &newUnits, &oldUnits, nullptr);
    MarkupPlan plan(arena);
    SetPlanTexts(swapped, fallback, &plan);
    plan.changesOnly = 0;
    plan.prefix = options.classPrefix;
    plan.prefixLength = static_cast<uint32_t>(options.prefixLength);
    plan.insName = "del";
    plan.delName = "ins";
    plan.insClose = "</del>";
    plan.delClose = "</ins>";
    PlanMarks(swapped, newUnits, oldUnits, &plan);
    SpaceDeletions(&plan, oldUnits);
    std::pmr::vector<uint32_t> carried(arena);
    if (options.numberChanges) {
	CarryNumbers(*diff.opcodes, numbers, swappedOps, &carried);
	plan.changeNumbers = &carried;
    }
    return SetWrittenResult(info->interp, WriteMarkup, &plan,
	    "the marked-up text would be too large");
}

/*
 *----------------------------------------------------------------------
 *
 * HtmlMarkup --
 *
 *	Compares the old text s1 with the new text s2 by markup's alignment,
 *	and writes the marks described at the top of this file.
 *
 * Results:
 *	TCL_OK with the marked-up new text (or, if changesOnly, only its
 *	changes; or with -side old the marked-up old text, MarkOldSide) as
 *	the interpreter result; TCL_ERROR as for DiffReadable, or
 *	if the marked-up text would be longer than a Tcl value can be.
 *
 *----------------------------------------------------------------------
 */

int
HtmlMarkup(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    const MarkupOptions &options)
{
    Workspace workspace(TextsHint(s1, s2));
    Diff diff;
    if (DiffReadable(info, s1, s2, &workspace, &diff) != TCL_OK) {
	return TCL_ERROR;
    }
    if (options.oldSide) {
	return MarkOldSide(info, diff, &workspace, options);
    }
    UnitList aunits(&workspace.arena), bunits(&workspace.arena);
    MarkupPlan plan(&workspace.arena);
    std::pmr::vector<uint32_t> embeds(&workspace.arena);
    const DelFallback fallback = ScanTexts(diff, &workspace.opcodes,
	    &embeds, &workspace.arena,
	    workspace.tables, &aunits, &bunits,
	    MayWriteBlocks(diff, options.changesOnly) ? &plan.blockPlaces
		    : nullptr);

    SetPlanTexts(diff, fallback, &plan);
    plan.changesOnly = options.changesOnly;
    plan.prefix = options.classPrefix;
    plan.prefixLength = static_cast<uint32_t>(options.prefixLength);
    FindFormChanges(diff, aunits, bunits, embeds, &plan.forms,
	    &plan.titles);
    PlanMarks(diff, aunits, bunits, &plan);
    SpaceDeletions(&plan, bunits);
    std::pmr::vector<uint32_t> changeNumbers(&workspace.arena);
    if (options.numberChanges) {
	NumberChanges(plan, &changeNumbers);
	plan.changeNumbers = &changeNumbers;
    }
    Summary summary(&workspace.arena);
    if (options.changesOnly) {
	ListSummaryMarks(&plan, &summary.marks);
	summary.prefix = plan.prefix;
	summary.prefixLength = plan.prefixLength;
	PlanSummary(diff.btext, bunits, options.context, &workspace.arena,
		&summary);
	plan.summary = &summary;
    }
    return SetWrittenResult(info->interp, WriteMarkup, &plan,
	    "the marked-up text would be too large");
}
