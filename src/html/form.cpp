/*
 * form.cpp --
 *
 *	Changes of form: the words that markup's alignment keeps (its equal
 *	stretches) but that the reader sees otherwise, because the tags
 *	around them changed: made bold or no longer bold, italic, code
 *	(monospace), underlined, struck through, highlighted, subscript,
 *	superscript, by the looks of the elements around them in the
 *	browser's default stylesheet (elements.def), so that a tag of
 *	another name but the same look (em and var, b and strong) changes
 *	nothing; a link's target, or a link made or taken away; a heading's
 *	level, which names the bold that comes with it. Both texts
 *	are followed through the edit operations in order, each with what
 *	is open around its words; the tags of an unchanged stretch are the
 *	same in both texts to a reader (their names and link targets, the
 *	alignment's keys), so the new text's pieces stand for both.
 *	Each text piece of an unchanged stretch whose words stand in other
 *	forms in the two texts becomes one mark of form, with a title that
 *	says what changed: in full on the first piece of a change, in a few
 *	bytes on the pieces it goes on to (WriteTitle), so that the titles
 *	stay in proportion to the texts.
 *
 *	Two more changes that no tag of form makes are marked so:
 *	- An image whose text (alt) alone changed, its source the same: an
 *	  edit operation that replaces one img by the other and holds
 *	  nothing else but whitespace and comments. Its mark holds the new
 *	  img, or the whole picture that the img is the image of (no mark
 *	  may stand between a picture's sources and its img); markup writes
 *	  no del and no ins for that operation.
 *	- A break that came or went between two kept words: a paragraph,
 *	  list item, heading, cell or other block cut in two or two of them
 *	  made one, a line break added or taken away. Only tags changed
 *	  between the two words (no words, no image), and a line-breaking
 *	  tag stands between them in one text and none in the other. The
 *	  word before the break and the word after it get the mark.
 *	A changed class shows no mark: what it changes lies in the page's
 *	stylesheet, which no title could put in words.
 */

#include "attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/* How a title names each look (ElementLook, by its bit) when it is made
 * and when it is taken away. Monospace is named "code", as a reader
 * calls that type. */
const char *const kMade[kLookCount] = {
    "made bold", "made italic", "made code", "underlined",
    "struck through", "highlighted", "made subscript", "made superscript"
};
const char *const kUnmade[kLookCount] = {
    "no longer bold", "no longer italic", "no longer code",
    "no longer underlined", "no longer struck through",
    "no longer highlighted", "no longer subscript", "no longer superscript"
};

/*
 * What is open around the words of one text, where its walk has come.
 * The looks of the words are those of every element of a look that is
 * open, counted by element, so that an end tag closes only an element
 * of its own name, as in the browser (</strong> leaves a b open); and
 * those of the heading and of the table cell that they are in, which
 * end when another heading or cell does (their end tags may be left
 * out or written with another level).
 */
struct FormState {
    uint32_t open[EL_COUNT] = {};	/* Elements of a look open, by
					 * element (not headings, not
					 * cells). */
    uint32_t withLook[kLookCount] = {};	/* Of those, the ones of each
					 * look. */
    uint8_t headingLooks = LOOK_NONE;	/* The heading's looks. */
    uint8_t cellLooks = LOOK_NONE;	/* The table cell's looks. */
    uint8_t looks = LOOK_NONE;		/* The words' looks: all of the
					 * above. */
    int heading = 0;			/* 1 to 6 inside a heading. */
    bool link = false;			/* Inside an a with an href. */
    const char *href = nullptr;		/* Its value, as written. */
    uint32_t hrefLength = 0;
    bool hrefNamed = false;		/* A title has quoted it whole. */
    Element broken = EL_NONE;		/* The first tag that breaks the
					 * line since the last kept word. */
};

/* " → " and "…", as character references: the marks stay ASCII,
 * whatever the encoding of the page. */
const char kArrow[] = " &#8594; ";
const char kEllipsis[] = "&#8230;";

/*
 * The bounds that keep titles in proportion to the texts:
 * - a value quoted from a text (a link's target, an image's text) is cut
 *   after kValueLimit characters, ending with an ellipsis;
 * - a link's target that a title already quoted since its a opened is
 *   quoted again only when it takes at most kRequoteLimit bytes escaped,
 *   else written as an ellipsis;
 * - a word whose change of form goes on from the word before names again
 *   what it shares with it in at most kRepeatLimit bytes, the rest as an
 *   ellipsis (the first word of the change has it all).
 * So each part of a title is paid for by a tag of the texts or by the
 * word it marks, and no title passes a few kilobytes.
 */
const uint32_t kValueLimit = 200;
const uint32_t kRequoteLimit = 16;
const uint32_t kRepeatLimit = 64;

/* Titles stop before their offsets could wrap: marks past that have an
 * empty title (only texts of hundreds of megabytes come near it). */
const size_t kTitlesLimit = UINT32_MAX - (1u << 20);

/*
 *----------------------------------------------------------------------
 *
 * BreaksLine --
 *
 *	Does a tag of element e, start or end, break the line of text that
 *	it stands in: a block, a list item, a term or definition, a table's
 *	row or cell, a line break?
 *
 *----------------------------------------------------------------------
 */

bool
BreaksLine(
    Element e)
{
    switch (e) {
    case EL_LI: case EL_DD: case EL_DT: case EL_TR: case EL_TD: case EL_TH:
    case EL_CAPTION: case EL_BR:
	return true;
    default:
	return (ElementFlags(e) & EF_CLOSES_P) != 0;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindAttribute --
 *
 *	The value of the attribute name (lower case) of the start tag
 *	[at, end), as written (without its quotes).
 *
 * Results:
 *	True with the value in *value and *length, false if the tag has no
 *	such attribute.
 *
 *----------------------------------------------------------------------
 */

bool
FindAttribute(
    const char *at,
    const char *end,
    const char *wanted,
    const char **value,
    uint32_t *length)
{
    const size_t wantedLength = std::strlen(wanted);
    at = Until(at + 1, end, TB_SPACE | TB_SLASH | TB_GT);	/* The name. */
    while (at != nullptr && at < end && *at != '>') {
	if (IsHtmlSpace(static_cast<unsigned char>(*at)) || *at == '/') {
	    ++at;
	    continue;
	}
	TagAttribute attribute;
	at = ReadAttribute(at, end, &attribute);
	if (AttributeNamed(attribute, wanted, wantedLength)) {
	    *value = attribute.value;
	    *length = static_cast<uint32_t>(attribute.valueLength);
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * SafeHref --
 *
 *	May a link's target, as written, be written again into a result
 *	(the summary, a removed block): no whitespace, control byte, quote,
 *	"<", ">", "\\" or "&" but in "&amp;" (so that no character
 *	reference can hide a scheme, and no tab or line break cut one, as
 *	"java&#x73;cript:" and "java<TAB>script:" would), and a scheme, if it
 *	has one, of http, https or mailto?
 *
 *----------------------------------------------------------------------
 */

bool
SafeHref(
    const char *href,
    uint32_t length)
{
    if (length == 0) {
	return false;
    }
    uint32_t colon = length;
    for (uint32_t k = 0; k < length; ++k) {
	const unsigned char c = static_cast<unsigned char>(href[k]);
	if (c == '&' && length - k >= 5 && std::memcmp(href + k, "&amp;", 5) == 0) {
	    k += 4;		/* "&", which can hide no scheme. */
	    continue;
	}
	if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '<'
		|| c == '>' || c == '\\' || c == '&') {
	    return false;
	}
	if (colon == length && (c == '/' || c == '?' || c == '#')) {
	    colon = length + 1;	/* No scheme before the path. */
	}
	if (colon == length && c == ':') {
	    colon = k;
	}
    }
    if (colon >= length) {
	return true;
    }
    auto scheme = [&](const char *name) {
	const size_t n = std::strlen(name);
	if (n != colon) {
	    return false;
	}
	for (size_t k = 0; k < n; ++k) {
	    if ((href[k] | 0x20) != name[k]) {
		return false;
	    }
	}
	return true;
    };
    return scheme("http") || scheme("https") || scheme("mailto");
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * Apply --
 *
 *	Follows the tag u, bytes [from, to) of text, in one text's state.
 *
 *----------------------------------------------------------------------
 */

void
Apply(
    FormState *state,
    const char *text,
    const HtmlUnit &u,
    uint32_t to)
{
    const bool start = u.kind == UNIT_START;
    const uint8_t looks = ElementLooks(u.name);
    if (state->broken == EL_NONE && BreaksLine(u.name)) {
	state->broken = u.name;
    }
    if (ElementFlags(u.name) & EF_HEADING) {
	state->heading = start ? 1 + (u.name - EL_H1) : 0;
	state->headingLooks = start ? looks : 0;
    } else if (u.name == EL_TD || u.name == EL_TH) {
	state->cellLooks = start ? looks : 0;
    } else if (u.name == EL_TR || u.name == EL_TBODY || u.name == EL_THEAD
	    || u.name == EL_TFOOT || (u.name == EL_TABLE && !start)) {
	state->cellLooks = LOOK_NONE;	/* Closes the cell. */
    } else if (looks != LOOK_NONE) {
	if (start) {
	    ++state->open[u.name];
	} else if (state->open[u.name] > 0) {
	    --state->open[u.name];
	} else {
	    return;		/* Closes nothing. */
	}
	for (int k = 0; k < kLookCount; ++k) {
	    if (!(looks & (1u << k))) {
		continue;
	    }
	    if (start) {
		++state->withLook[k];
	    } else {
		--state->withLook[k];
	    }
	}
    } else if (u.name == EL_A) {
	state->link = start && FindAttribute(text + u.start, text + to,
		"href", &state->href, &state->hrefLength);
	state->hrefNamed = false;
	return;
    } else {
	return;
    }
    uint8_t all = state->headingLooks | state->cellLooks;
    for (int k = 0; k < kLookCount; ++k) {
	if (state->withLook[k] > 0) {
	    all |= static_cast<uint8_t>(1u << k);
	}
    }
    state->looks = all;
}

bool
SameLink(
    const FormState &a,
    const FormState &b)
{
    return a.link == b.link && (!a.link || (a.hrefLength == b.hrefLength
	    && std::memcmp(a.href, b.href, a.hrefLength) == 0));
}

bool
SameForm(
    const FormState &a,
    const FormState &b)
{
    return a.looks == b.looks && a.heading == b.heading && SameLink(a, b);
}

/* The escape of a byte of a value in a title, or null for none: the five
 * that could end the attribute or start a tag or a reference. */
const char *
TitleEscape(
    char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

/* Appends our own words (ASCII, references written as such) to a title;
 * with no titles (stats), nothing. */
void
AppendRaw(
    std::pmr::vector<char> *titles,
    const char *s)
{
    if (titles != nullptr) {
	titles->insert(titles->end(), s, s + std::strlen(s));
    }
}

/* Appends the first length bytes of a value from a text, escaped. */
void
AppendEscaped(
    std::pmr::vector<char> *titles,
    const char *bytes,
    size_t length)
{
    if (titles == nullptr) {
	return;
    }
    for (size_t k = 0; k < length; ++k) {
	const char *escaped = TitleEscape(bytes[k]);
	if (escaped) {
	    titles->insert(titles->end(), escaped,
		    escaped + std::strlen(escaped));
	} else {
	    titles->push_back(bytes[k]);
	}
    }
}

/* Does the value take at most limit bytes escaped? (It looks at no more
 * than limit bytes of it.) */
bool
FitsEscaped(
    const char *bytes,
    size_t length,
    size_t limit)
{
    if (length > limit) {
	return false;
    }
    size_t n = 0;
    for (size_t k = 0; k < length; ++k) {
	const char *escaped = TitleEscape(bytes[k]);
	n += escaped ? std::strlen(escaped) : 1;
    }
    return n <= limit;
}

/*
 *----------------------------------------------------------------------
 *
 * AppendValue --
 *
 *	Appends a value from a text (a link's target, an image's text),
 *	escaped, cut after kValueLimit characters of UTF-8 with an
 *	ellipsis: the cut falls before the first byte of a character, never
 *	inside one, and the escapes come whole.
 *
 *----------------------------------------------------------------------
 */

void
AppendValue(
    std::pmr::vector<char> *titles,
    const char *bytes,
    size_t length)
{
    if (titles == nullptr) {
	return;
    }
    size_t k = 0, characters = 0;
    for (; k < length; ++k) {
	const bool first = (static_cast<unsigned char>(bytes[k]) & 0xc0)
		!= 0x80;
	if (first && characters++ == kValueLimit) {
	    break;
	}
    }
    AppendEscaped(titles, bytes, k);
    if (k < length) {
	AppendRaw(titles, kEllipsis);
    }
}

/* Appends a text's link target to the link's part of a title: whole
 * (cut) the first time since its a opened, afterwards only when short. */
void
AppendHref(
    std::pmr::vector<char> *titles,
    FormState *state)
{
    if (!state->hrefNamed) {
	AppendValue(titles, state->href, state->hrefLength);
	state->hrefNamed = true;
    } else if (FitsEscaped(state->href, state->hrefLength,
	    kRequoteLimit)) {
	AppendEscaped(titles, state->href, state->hrefLength);
    } else {
	AppendRaw(titles, kEllipsis);
    }
}

/* The aspects of form that a title names, in the order it names them:
 * the heading, the link, then each look, by its bit. */
enum { ASPECT_HEADING, ASPECT_LINK, ASPECT_LOOK, ASPECT_COUNT =
	ASPECT_LOOK + kLookCount };

/*
 * A change of form as a title names it: for each aspect, whether it
 * differed at the last word marked since the last word of unchanged
 * form, what it was in each text (a heading's levels, the link targets'
 * bytes, whether the kind of formatting was open), and where the title
 * that first named it holds its part.
 */
struct FormRun {
    bool started = false;	/* False: no aspect differed at the last
				 * word (it kept its form), whatever the
				 * aspects say. */
    struct Aspect {
	bool differs = false;
	uintptr_t old = 0, now = 0;
	uint32_t part = 0, length = 0;	/* In the titles. */
    } aspect[ASPECT_COUNT];
};

/* The aspect a of the form of a word, in the keys of FormRun::Aspect;
 * false when it is the same in both texts, or when it is a look that a
 * heading gives in the one text and in the other nothing does: the
 * heading's part of the title names it. */
bool
AspectOf(
    const FormState &old,
    const FormState &now,
    int a,
    uintptr_t *oldKey,
    uintptr_t *nowKey)
{
    switch (a) {
    case ASPECT_HEADING:
	*oldKey = static_cast<uintptr_t>(old.heading);
	*nowKey = static_cast<uintptr_t>(now.heading);
	return old.heading != now.heading;
    case ASPECT_LINK:
	*oldKey = old.link ? reinterpret_cast<uintptr_t>(old.href) : 0;
	*nowKey = now.link ? reinterpret_cast<uintptr_t>(now.href) : 0;
	return !SameLink(old, now);
    default: {
	const unsigned bit = 1u << (a - ASPECT_LOOK);
	*oldKey = (old.looks & bit) != 0;
	*nowKey = (now.looks & bit) != 0;
	return *oldKey != *nowKey
		&& !((*nowKey ? now.headingLooks : old.headingLooks) & bit);
    }
    }
}

/* Appends the part of a title that names aspect a of a change of form,
 * in full, or short (a link's without its targets). */
void
AppendAspect(
    FormState *old,
    FormState *now,
    int a,
    bool full,
    std::pmr::vector<char> *titles)
{
    if (a == ASPECT_HEADING) {
	char line[48];
	if (old->heading && now->heading) {
	    std::snprintf(line, sizeof(line), "heading %d%sheading %d",
		    old->heading, kArrow, now->heading);
	} else if (now->heading) {
	    std::snprintf(line, sizeof(line), "made heading %d",
		    now->heading);
	} else {
	    std::snprintf(line, sizeof(line), "no longer heading %d",
		    old->heading);
	}
	AppendRaw(titles, line);
    } else if (a == ASPECT_LINK) {
	if (old->link && now->link) {
	    AppendRaw(titles, full ? "link target: " : "link target changed");
	    if (full) {
		AppendHref(titles, old);
		AppendRaw(titles, kArrow);
		AppendHref(titles, now);
	    }
	} else if (now->link) {
	    AppendRaw(titles, full ? "made a link to " : "made a link");
	    if (full) {
		AppendHref(titles, now);
	    }
	} else {
	    AppendRaw(titles, full ? "no longer a link to "
		    : "no longer a link");
	    if (full) {
		AppendHref(titles, old);
	    }
	}
    } else {
	const int k = a - ASPECT_LOOK;
	AppendRaw(titles, (now->looks & (1u << k)) ? kMade[k] : kUnmade[k]);
    }
}

/* The size of the titles, as an offset. */
uint32_t
TitlesSize(
    const std::pmr::vector<char> *titles)
{
    return titles ? static_cast<uint32_t>(titles->size()) : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteTitle --
 *
 *	Appends the title of a word whose form changed from old to now:
 *	what changed, in words, each part apart from the next by "; ". A
 *	part that the word shares with the word marked before it (the same
 *	aspect changed the same way, since no word of unchanged form) is
 *	the part that first named it, copied, or a shorter one, while they
 *	fit in kRepeatLimit bytes; what does not fit becomes an ellipsis.
 *
 * Side effects:
 *	The run records the parts that start here; the link targets that
 *	the title quotes count as named.
 *
 *----------------------------------------------------------------------
 */

void
WriteTitle(
    FormState *old,
    FormState *now,
    FormRun *run,
    std::pmr::vector<char> *titles)
{
    bool first = true, elided = false;
    uint32_t repeated = 0;
    if (!run->started) {
	for (FormRun::Aspect &was : run->aspect) {
	    was.differs = false;
	}
	run->started = true;
    }
    auto next = [&]() {
	if (!first) {
	    AppendRaw(titles, "; ");
	}
	first = false;
    };
    for (int a = 0; a < ASPECT_COUNT; ++a) {
	FormRun::Aspect &was = run->aspect[a];
	uintptr_t oldKey, nowKey;
	if (!AspectOf(*old, *now, a, &oldKey, &nowKey)) {
	    was.differs = false;
	    continue;
	}
	if (!was.differs || was.old != oldKey || was.now != nowKey) {
	    next();
	    const uint32_t part = TitlesSize(titles);
	    if (titles != nullptr) {
		AppendAspect(old, now, a, true, titles);
	    }
	    was = {true, oldKey, nowKey, part, TitlesSize(titles) - part};
	    continue;
	}
	if (titles == nullptr) {
	    continue;
	}
	/* The part goes on from the word before. */
	if (repeated + was.length + 2 <= kRepeatLimit) {
	    next();
	    /* resize grows the titles by a factor, as push_back does (a
	     * reserve of the exact size would copy them all each time). */
	    const size_t at = titles->size();
	    titles->resize(at + was.length);
	    std::memcpy(titles->data() + at, titles->data() + was.part,
		    was.length);
	    repeated += was.length + 2;
	    continue;
	}
	const size_t mark = titles->size();
	const bool wasFirst = first;
	next();
	AppendAspect(old, now, a, false, titles);
	const uint32_t length = static_cast<uint32_t>(titles->size() - mark);
	if (repeated + length <= kRepeatLimit) {
	    repeated += length;
	} else {
	    titles->resize(mark);
	    first = wasFirst;
	    elided = true;
	}
    }
    if (elided) {
	next();
	AppendRaw(titles, kEllipsis);
    }
}

/* Calls visit(k, s, e) for each piece k that bytes [from, to) touch, with
 * the part [s, e) that they cover; *cursor is where the walk starts and
 * is left. The ranges of one text come in ascending order. */
template <typename Visit>
void
Walk(
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t *cursor,
    Visit visit)
{
    size_t k = *cursor;
    while (k + 1 < units.size() && units[k + 1].start <= from) {
	++k;
    }
    *cursor = k;
    for (; k + 1 < units.size() && units[k].start < to; ++k) {
	visit(k, std::max(from, units[k].start),
		std::min(to, units[k + 1].start));
    }
}

/* Does bytes [from, to) of text hold a byte that is not whitespace? */
bool
HasWords(
    const char *text,
    uint32_t from,
    uint32_t to)
{
    for (uint32_t p = from; p < to; ++p) {
	if (!IsWhitespaceByte(static_cast<unsigned char>(text[p]))) {
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * SoleImage --
 *
 *	The img start tag that is all the bytes [from, to) of a text hold
 *	besides whitespace and comments, whole and outside excluded
 *	regions; the search for the first piece starts at piece k.
 *
 * Results:
 *	Its piece, or SIZE_MAX if the bytes hold anything else, or no img.
 *
 *----------------------------------------------------------------------
 */

size_t
SoleImage(
    const char *text,
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t k)
{
    while (k + 1 < units.size() && units[k + 1].start <= from) {
	++k;
    }
    size_t image = SIZE_MAX;
    for (; k + 1 < units.size() && units[k].start < to; ++k) {
	const HtmlUnit &u = units[k];
	const uint32_t s = std::max(from, u.start);
	const uint32_t e = std::min(to, units[k + 1].start);
	if ((u.kind == UNIT_TEXT && !HasWords(text, s, e))
		|| u.kind == UNIT_COMMENT) {
	    continue;
	}
	if (u.kind != UNIT_START || u.name != EL_IMG || image != SIZE_MAX
		|| (u.flags & UF_EXCLUDED) || s != u.start
		|| e != units[k + 1].start) {
	    return SIZE_MAX;	/* Anything else: no need to look further. */
	}
	image = k;
    }
    return image;
}

/*
 *----------------------------------------------------------------------
 *
 * ImageExtent --
 *
 *	The bytes that the mark of form of the img of piece k encloses: the
 *	img, or, when it is the img of a picture (after the picture's start
 *	tag and sources, across whitespace and comments), the picture from
 *	its start tag to its end tag.
 *
 * Results:
 *	False for the img of a picture whose end tag does not follow it
 *	across whitespace and comments; else true, with the bytes in *open
 *	and *close.
 *
 *----------------------------------------------------------------------
 */

bool
ImageExtent(
    const char *text,
    const UnitList &units,
    size_t k,
    uint32_t *open,
    uint32_t *close)
{
    auto passed = [&](const HtmlUnit &u, size_t j) {
	return u.kind == UNIT_COMMENT || (u.kind == UNIT_TEXT
		&& !HasWords(text, u.start, units[j + 1].start));
    };
    size_t first = k;
    while (first > 0) {
	const HtmlUnit &u = units[first - 1];
	if (u.kind == UNIT_START && u.name == EL_PICTURE) {
	    break;
	}
	if (!passed(u, first - 1)
		&& !(u.kind == UNIT_START && u.name == EL_SOURCE)) {
	    first = 0;
	    break;
	}
	--first;
    }
    if (first == 0) {
	*open = units[k].start;
	*close = units[k + 1].start;
	return true;
    }
    for (size_t j = k + 1; j + 1 < units.size(); ++j) {
	const HtmlUnit &u = units[j];
	if (u.kind == UNIT_ENDTAG && u.name == EL_PICTURE) {
	    *open = units[first - 1].start;
	    *close = units[j + 1].start;
	    return true;
	}
	if (!passed(u, j)) {
	    break;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * ImageTextChange --
 *
 *	Is the replace operation op an image whose text alone changed: one
 *	img on each side, with nothing else but whitespace and comments,
 *	of the same source (as written) and other alt texts?
 *
 * Results:
 *	True with the mark of form that shows it added to *marks and its
 *	title, "image text: OLD → NEW" (or "image text added: NEW", "image
 *	text removed: OLD"), to *titles; false, adding nothing, if not.
 *
 *----------------------------------------------------------------------
 */

bool
ImageTextChange(
    const Diff &diff,
    const UnitList &aunits,
    const UnitList &bunits,
    uint32_t n,
    size_t acursor,
    size_t bcursor,
    std::pmr::vector<FormChange> *marks,
    std::pmr::vector<char> *titles)
{
    const Opcode &op = (*diff.opcodes)[n];
    const size_t ka = SoleImage(diff.atext, aunits,
	    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
	    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2), acursor);
    if (ka == SIZE_MAX) {
	return false;
    }
    const size_t kb = SoleImage(diff.btext, bunits,
	    TokenOffset(*diff.b, diff.btext, diff.blength, op.j1),
	    TokenOffset(*diff.b, diff.btext, diff.blength, op.j2), bcursor);
    if (kb == SIZE_MAX) {
	return false;
    }
    const char *aat = diff.atext + aunits[ka].start;
    const char *aend = diff.atext + aunits[ka + 1].start;
    const char *bat = diff.btext + bunits[kb].start;
    const char *bend = diff.btext + bunits[kb + 1].start;
    const char *asrc, *bsrc, *aalt = "", *balt = "";
    uint32_t asrcLength, bsrcLength, aaltLength = 0, baltLength = 0;
    if (!FindAttribute(aat, aend, "src", &asrc, &asrcLength)
	    || !FindAttribute(bat, bend, "src", &bsrc, &bsrcLength)
	    || asrcLength != bsrcLength
	    || std::memcmp(asrc, bsrc, asrcLength) != 0) {
	return false;
    }
    FindAttribute(aat, aend, "alt", &aalt, &aaltLength);
    FindAttribute(bat, bend, "alt", &balt, &baltLength);
    if (aaltLength == baltLength
	    && std::memcmp(aalt, balt, aaltLength) == 0) {
	return false;		/* Another attribute changed. */
    }
    uint32_t open, close;
    if (!ImageExtent(diff.btext, bunits, kb, &open, &close)) {
	return false;
    }
    const uint32_t title = TitlesSize(titles);
    if (aaltLength == 0) {
	AppendRaw(titles, "image text added: ");
	AppendValue(titles, balt, baltLength);
    } else if (baltLength == 0) {
	AppendRaw(titles, "image text removed: ");
	AppendValue(titles, aalt, aaltLength);
    } else {
	AppendRaw(titles, "image text: ");
	AppendValue(titles, aalt, aaltLength);
	AppendRaw(titles, kArrow);
	AppendValue(titles, balt, baltLength);
    }
    marks->push_back({open, close, n, title, TitlesSize(titles) - title});
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * BreakTitle --
 *
 *	The title of a break that came or went since the last kept word:
 *	"paragraph split", "paragraphs joined" and the like, named after
 *	the first tag that breaks the line in the text that has one.
 *
 * Results:
 *	The title, or null when both texts break the line there or
 *	neither does.
 *
 *----------------------------------------------------------------------
 */

const char *
BreakTitle(
    const FormState &old,
    const FormState &now)
{
    if ((old.broken == EL_NONE) == (now.broken == EL_NONE)) {
	return nullptr;
    }
    const bool split = now.broken != EL_NONE;
    const Element e = split ? now.broken : old.broken;
    if (ElementFlags(e) & EF_HEADING) {
	return split ? "heading split" : "headings joined";
    }
    switch (e) {
    case EL_P: return split ? "paragraph split" : "paragraphs joined";
    case EL_LI: return split ? "list item split" : "list items joined";
    case EL_TD: case EL_TH: return split ? "cell split" : "cells joined";
    case EL_BR: return split ? "line broken" : "lines joined";
    default: return split ? "split into two blocks" : "blocks joined";
    }
}

/*
 * The last kept word that a break after it may cut from the next one:
 * bytes [start, end) of the new text, in the equal edit operation op,
 * with only tags (or whitespace) in both texts since.
 */
struct LastWord {
    bool valid = false;
    uint32_t start = 0, end = 0;
    uint32_t op = 0;
};

/*
 *----------------------------------------------------------------------
 *
 * MarkBreak --
 *
 *	Adds the title of a break to the word before it: to the title of
 *	its mark when the last mark ends with it, else to a new mark of the
 *	word alone.
 *
 *----------------------------------------------------------------------
 */

void
MarkBreak(
    const LastWord &word,
    const char *title,
    std::pmr::vector<FormChange> *marks,
    std::pmr::vector<char> *titles)
{
    if (!marks->empty() && marks->back().close == word.end
	    && marks->back().open <= word.start) {
	/* Its title is the last one written. */
	if (titles == nullptr) {
	    return;
	}
	if (marks->back().titleLength > 0) {
	    AppendRaw(titles, "; ");
	}
	AppendRaw(titles, title);
	marks->back().titleLength = TitlesSize(titles) - marks->back().title;
	return;
    }
    const uint32_t at = TitlesSize(titles);
    AppendRaw(titles, title);
    marks->push_back({word.start, word.end, word.op, at,
	    TitlesSize(titles) - at});
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindFormChanges --
 *
 *	Finds the changes of form of a readable alignment whose texts are
 *	cut into aunits and bunits, with the embedded elements that its
 *	changes touch (ScanTexts).
 *
 * Results:
 *	The marks of form in *marks, in text order: for each, the bytes of
 *	the new text it encloses (from the first byte of a text piece that
 *	is not whitespace to its last, a word beside a break, or an image)
 *	and its title, bytes of *titles. The mark of an image whose text
 *	changed is in the replace operation of the two imgs, every other in
 *	an equal one; that of a changed svg or math (FindEmbedChanges) in
 *	the first changed one inside it. With titles null (stats), no
 *	title is written and every mark's is empty.
 *
 *----------------------------------------------------------------------
 */

void
FindFormChanges(
    const Diff &diff,
    const UnitList &aunits,
    const UnitList &bunits,
    const std::pmr::vector<uint32_t> &embeds,
    std::pmr::vector<FormChange> *marks,
    std::pmr::vector<char> *titles)
{
    FormState old, now;
    FormRun run;
    LastWord word;
    size_t acursor = 0, bcursor = 0;
    const char *btext = diff.btext;
    for (uint32_t n = 0; n < diff.opcodes->size(); ++n) {
	if (titles != nullptr && titles->size() > kTitlesLimit) {
	    titles = nullptr;	/* Empty titles from here on. */
	}
	const Opcode &op = (*diff.opcodes)[n];
	const uint32_t bfrom = TokenOffset(*diff.b, btext, diff.blength,
		op.j1);
	const uint32_t bto = TokenOffset(*diff.b, btext, diff.blength,
		op.j2);
	if (op.tag != OP_EQUAL) {
	    if (op.tag == OP_REPLACE) {
		ImageTextChange(diff, aunits, bunits, n, acursor, bcursor,
			marks, titles);
	    }
	    /* Follow the tags of each side; words or an image on either
	     * side end the stretch of tags after the last kept word. */
	    auto side = [&](const char *text, const UnitList &units,
		    uint32_t from, uint32_t to, size_t *cursor,
		    FormState *state) {
		Walk(units, from, to, cursor,
			[&](size_t k, uint32_t s, uint32_t e) {
		    const HtmlUnit &u = units[k];
		    if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
			    && s == u.start && !(u.flags & UF_EXCLUDED)) {
			Apply(state, text, u, units[k + 1].start);
		    }
		    if ((u.kind == UNIT_TEXT && HasWords(text, s, e))
			    || (u.kind == UNIT_START && u.name == EL_IMG)) {
			word.valid = false;
		    }
		});
	    };
	    side(diff.atext, aunits,
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2),
		    &acursor, &old);
	    side(btext, bunits, bfrom, bto, &bcursor, &now);
	    continue;
	}
	Walk(bunits, bfrom, bto, &bcursor,
		[&](size_t k, uint32_t s, uint32_t e) {
	    const HtmlUnit &u = bunits[k];
	    if (u.flags & UF_EXCLUDED) {
		word.valid = false;
		return;
	    }
	    if (u.kind == UNIT_START || u.kind == UNIT_ENDTAG) {
		if (s == u.start) {
		    Apply(&old, btext, u, bunits[k + 1].start);
		    Apply(&now, btext, u, bunits[k + 1].start);
		}
		if (u.name == EL_IMG) {
		    word.valid = false;
		}
		return;
	    }
	    if (u.kind != UNIT_TEXT || !(u.flags & UF_WORDS)) {
		return;
	    }
	    while (s < e && IsWhitespaceByte(
		    static_cast<unsigned char>(btext[s]))) {
		++s;
	    }
	    while (e > s && IsWhitespaceByte(
		    static_cast<unsigned char>(btext[e - 1]))) {
		--e;
	    }
	    if (s == e) {
		return;
	    }
	    const char *broken = word.valid ? BreakTitle(old, now) : nullptr;
	    if (broken) {
		MarkBreak(word, broken, marks, titles);
	    }
	    if (titles != nullptr && titles->size() > kTitlesLimit) {
		titles = nullptr;	/* Empty titles from here on. */
	    }
	    if (!SameForm(old, now)) {
		const uint32_t title = TitlesSize(titles);
		WriteTitle(&old, &now, &run, titles);
		if (broken) {
		    AppendRaw(titles, "; ");
		    AppendRaw(titles, broken);
		}
		marks->push_back({s, e, n, title, TitlesSize(titles) - title});
	    } else {
		run.started = false;
		if (broken) {
		    /* The first word after the break. */
		    uint32_t end = s;
		    while (end < e && !IsWhitespaceByte(
			    static_cast<unsigned char>(btext[end]))) {
			++end;
		    }
		    const uint32_t title = TitlesSize(titles);
		    AppendRaw(titles, broken);
		    marks->push_back({s, end, n, title,
			    TitlesSize(titles) - title});
		}
	    }
	    /* The last word of these is the one a break after them cuts. */
	    word.valid = true;
	    word.end = e;
	    word.start = e;
	    while (word.start > s && !IsWhitespaceByte(
		    static_cast<unsigned char>(btext[word.start - 1]))) {
		--word.start;
	    }
	    word.op = n;
	    old.broken = now.broken = EL_NONE;
	});
    }
    FindEmbedChanges(diff, bunits, embeds, marks, titles);
}
