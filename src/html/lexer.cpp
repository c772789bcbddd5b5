/*
 * lexer.cpp --
 *
 *	Cuts an HTML text into the pieces that a browser's tokenizer sees:
 *	text, start and end tags (attribute values in quotes may hold ">"),
 *	comments, declarations, the raw content of script, style, title,
 *	textarea and their kind, and bytes the tokenizer drops. The token
 *	rule of the comparison cuts tags at their first ">" and knows no
 *	comments; the marks must follow the browser, or a mark would land
 *	inside a tag or a comment.
 *
 *	Simplified where it does not matter to the marks: character
 *	references are not decoded, and the content of a script ends at the
 *	first "</script" that a space, "/" or ">" follows (the escapes of
 *	"<!--" inside a script are not followed). A start tag is taken as
 *	self-closing when a "/" stands just before its ">".
 *
 *	The pieces between the start and the end tag of select, svg, math and
 *	template are marked excluded: their text is not shown as running
 *	words (options of a list, drawings, formulas, templates), and no mark
 *	can stand in them. The page's own ins and del are ordinary
	elements: our marks carry a class of their own, so a change inside
	them is marked like any other.
 */

#include "attributes.h"

#include <algorithm>

namespace {

struct NamedElement {
    const char *name;
    Element element;
};

/* The known elements, by name. */
const NamedElement kElements[] = {
#define ELEMENT(id, name, flags, look) {name, EL_##id},
#include "elements.def"
#undef ELEMENT
};

inline unsigned char
Lower(
    unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline bool
IsAlpha(
    unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/*
 *----------------------------------------------------------------------
 *
 * StartsWithName --
 *
 *	Does text[at, end) begin with the lower-case name, in any case?
 *
 *----------------------------------------------------------------------
 */

bool
StartsWithName(
    const char *at,
    const char *end,
    const char *name,
    size_t length)
{
    if (static_cast<size_t>(end - at) < length) {
	return false;
    }
    for (size_t k = 0; k < length; ++k) {
	if (Lower(static_cast<unsigned char>(at[k]))
		!= static_cast<unsigned char>(name[k])) {
	    return false;
	}
    }
    return true;
}

/*
 * What a token is to Run: text (with or without words), a whole start or
 * end tag (with its element, the hash of an unknown name and "/>"), or
 * something to read byte by byte. 0 is "not known yet".
 */
enum TokenKind : uint32_t {
    TOKEN_TEXT = 1, TOKEN_START = 2, TOKEN_END = 3,
    TOKEN_OTHER = kTokenReadByBytes,
    TOKEN_KIND = 7,
    TOKEN_WORDS = 8, TOKEN_SELF_CLOSING = 16
};

struct Scanner {
    const char *text;
    const char *end;
    UnitList *units;
    Element excludedBy = EL_NONE;	/* The element of the excluded region
					 * the scan is in, or EL_NONE. */
    int excludedDepth = 0;	/* Its start tags met, less its end tags. */

    uint8_t nameHash = 0;	/* Of the last tag name read. */
    const SkipRange *skip = nullptr, *skipEnd = nullptr;

    void
    Emit(const char *at, UnitKind kind, Element name = EL_NONE,
	    uint8_t flags = 0)
    {
	if (excludedBy != EL_NONE) {
	    flags |= UF_EXCLUDED;
	}
	/* Written field by field where it stands: a piece put together on
	 * the stack and copied would be read back whole right after its
	 * bytes were written one by one, which stalls the processor. */
	HtmlUnit &u = units->emplace_back();
	u.start = static_cast<uint32_t>(at - text);
	u.kind = kind;
	u.name = name;
	u.flags = flags;
	u.nameHash = (name == EL_OTHER) ? nameHash : static_cast<uint8_t>(0);
    }

    /* Does the "<" at lt begin a tag, a comment or a declaration? */
    bool
    StartsMarkup(const char *lt)
    {
	if (lt + 1 >= end) {
	    return false;
	}
	const unsigned char c = static_cast<unsigned char>(lt[1]);
	return IsAlpha(c) || c == '!' || c == '?' || c == '/';
    }

    /* The end of a run of text from at, which stops before a "<" that
     * begins a tag, a comment or a declaration (or at the end). */
    const char *
    TextEnd(const char *at)
    {
	for (;;) {
	    const char *lt = static_cast<const char *>(
		    std::memchr(at, '<', end - at));
	    if (lt == nullptr) {
		return end;
	    }
	    if (StartsMarkup(lt)) {
		return lt;
	    }
	    at = lt + 1;
	}
    }

    /* After "<" or "</" and a letter: the end of the tag (just after its
     * ">"), or null if the text ends inside it; *selfClosing and the
     * name. */
    const char *
    TagEnd(const char *at, Element *name, bool *selfClosing)
    {
	return TagEndBefore(at, end, name, selfClosing);
    }

    /* The same, for a tag that must end before stop. */
    const char *
    TagEndBefore(const char *at, const char *end, Element *name,
	    bool *selfClosing)
    {
	const char *nameStart = at;
	at = Until(at, end, TB_SPACE | TB_SLASH | TB_GT);
	*name = ElementOf(nameStart, at - nameStart);
	if (*name == EL_OTHER) {
	    uint32_t hash = 2166136261u;
	    for (const char *p = nameStart; p < at; ++p) {
		hash = (hash ^ (static_cast<unsigned char>(*p) | 0x20))
			* 16777619u;
	    }
	    nameHash = static_cast<uint8_t>(hash ^ (hash >> 8) ^ (hash >> 16));
	}
	*selfClosing = false;
	while (at < end) {
	    const char c = *at;
	    if (c == '>') {
		*selfClosing = at[-1] == '/';
		return at + 1;
	    }
	    if (IsHtmlSpace(c) || c == '/') {
		++at;
		continue;
	    }
	    TagAttribute attribute;
	    at = ReadAttribute(at, end, &attribute);
	    if (at == nullptr) {
		return nullptr;
	    }
	}
	return nullptr;
    }

    /* The end of a comment that starts at "<!--". */
    const char *
    CommentEnd(const char *at)
    {
	const char *p = at + 4;
	if (p < end && *p == '>') {
	    return p + 1;
	}
	if (p + 1 < end && p[0] == '-' && p[1] == '>') {
	    return p + 2;
	}
	for (; p + 2 < end; ++p) {
	    if (p[0] == '-' && p[1] == '-') {
		if (p[2] == '>') {
		    return p + 3;
		}
		if (p + 3 < end && p[2] == '!' && p[3] == '>') {
		    return p + 4;
		}
	    }
	}
	return end;
    }

    /* Just after the next ">" from at, or the end. */
    const char *
    PastGreater(const char *at)
    {
	const char *gt = static_cast<const char *>(
		std::memchr(at, '>', end - at));
	return gt ? gt + 1 : end;
    }

    /* The start of the end tag of the raw text element name from at, or
     * the end of the text. */
    const char *
    RawEnd(const char *at, Element name)
    {
	if (name == EL_PLAINTEXT) {
	    return end;
	}
	const char *tag = nullptr;
	for (const NamedElement &e : kElements) {
	    if (e.element == name) {
		tag = e.name;
		break;
	    }
	}
	const size_t length = std::strlen(tag);
	for (;;) {
	    const char *lt = static_cast<const char *>(
		    std::memchr(at, '<', end - at));
	    if (lt == nullptr) {
		return end;
	    }
	    if (lt + 1 < end && lt[1] == '/'
		    && StartsWithName(lt + 2, end, tag, length)) {
		const char *after = lt + 2 + length;
		if (after < end && (IsHtmlSpace(*after) || *after == '/'
			|| *after == '>')) {
		    return lt;
		}
	    }
	    at = lt + 1;
	}
    }

    /* Keeps count of the excluded region at a start or an end tag; true
     * for the end tag that closes it. */
    bool
    Region(UnitKind kind, Element name, bool selfClosing)
    {
	if (!(ElementFlags(name) & EF_EXCLUDED)) {
	    return false;
	}
	if (kind == UNIT_START) {
	    /* In HTML, svg and math close themselves with "/>"; the other
	     * elements ignore it. */
	    if (selfClosing && (name == EL_SVG || name == EL_MATH)) {
		return false;
	    }
	    if (excludedBy == EL_NONE) {
		excludedBy = name;
		excludedDepth = 1;
	    } else if (excludedBy == name) {
		++excludedDepth;
	    }
	} else if (excludedBy == name && --excludedDepth == 0) {
	    excludedBy = EL_NONE;
	    return true;
	}
	return false;
    }

    /* At a place where the scan reads plain text: passes over the skip
     * range that starts there, if there is one and the scan is outside
     * excluded regions. */
    const char *
    Skip(const char *at)
    {
	while (skip != skipEnd && text + skip->from < at) {
	    ++skip;
	}
	if (skip != skipEnd && text + skip->from == at
		&& excludedBy == EL_NONE) {
	    Emit(at, UNIT_SKIPPED);
	    return text + (skip++)->to;
	}
	return at;
    }

    /* Where a run of text from at ends: at the next tag, comment or
     * declaration, or at the next skip range (which cuts it). */
    const char *
    TextStop(const char *at)
    {
	const char *stop = TextEnd(at);
	while (skip != skipEnd && text + skip->from <= at) {
	    ++skip;
	}
	if (skip != skipEnd && text + skip->from < stop) {
	    stop = text + skip->from;
	}
	return stop;
    }

    /* After the start tag of the element name, which ended at at: the raw
     * text, if the element holds raw text, and where the scan goes on. */
    const char *
    AfterStartTag(const char *at, Element name)
    {
	if (!(ElementFlags(name) & EF_RAW)) {
	    return at;
	}
	const char *rawEnd = RawEnd(at, name);
	if (rawEnd > at) {
	    Emit(at, UNIT_RAW);
	}
	return rawEnd;
    }

    /* Reads the piece that starts at at, in plain text state; returns
     * where the next one starts, or null after a tag cut off by the end
     * of the text (its piece runs to the end). */
    const char *
    Step(const char *at)
    {
	if (*at != '<' || !StartsMarkup(at)) {
	    const char *stop = TextStop(at);
	    const uint8_t flags = EmptyTrimmed(at, stop - at) ? 0 : UF_WORDS;
	    Emit(at, UNIT_TEXT, EL_NONE, flags);
	    return stop;
	}
	const unsigned char c = static_cast<unsigned char>(at[1]);
	if (c == '!') {
	    if (end - at >= 4 && at[2] == '-' && at[3] == '-') {
		Emit(at, UNIT_COMMENT);
		return CommentEnd(at);
	    }
	    uint8_t flags = StartsWithName(at + 2, end, "doctype", 7)
		    ? UF_DOCTYPE : 0;
	    Emit(at, UNIT_DECL, EL_NONE, flags);
	    return PastGreater(at + 2);
	}
	if (c == '?') {
	    Emit(at, UNIT_DECL);
	    return PastGreater(at + 2);
	}
	if (c == '/') {
	    if (at + 2 < end && at[2] == '>') {
		Emit(at, UNIT_DROPPED);
		return at + 3;
	    }
	    if (at + 2 >= end || !IsAlpha(static_cast<unsigned char>(at[2]))) {
		Emit(at, UNIT_DECL);
		return PastGreater(at + 2);
	    }
	    Element name;
	    bool selfClosing;
	    const char *stop = TagEnd(at + 2, &name, &selfClosing);
	    if (stop == nullptr) {
		Emit(at, UNIT_DROPPED);
		return nullptr;
	    }
	    const bool closes = Region(UNIT_ENDTAG, name, false);
	    Emit(at, UNIT_ENDTAG, name, closes ? UF_CLOSES_REGION : 0);
	    return stop;
	}
	/* "<" and a letter: a start tag. */
	Element name;
	bool selfClosing;
	const char *stop = TagEnd(at + 1, &name, &selfClosing);
	if (stop == nullptr) {
	    Emit(at, UNIT_DROPPED);
	    return nullptr;
	}
	Emit(at, UNIT_START, name, selfClosing ? UF_SELF_CLOSING : 0);
	Region(UNIT_START, name, selfClosing);
	return AfterStartTag(stop, name);
    }

    /*
     * The scan of a text whose tokens are given with their numbers (equal
     * texts, equal numbers). Every piece other than text starts where a
     * token starts, and a tag token with no quote after its name is the
     * whole tag: such tokens, and tokens of text, are read from the kind
     * of their number, worked out once per number. The rest (comments,
     * declarations, quoted values, raw text) is read byte by byte (Step),
     * up to the next place where a token starts. A token of kind
     * TOKEN_OTHER is read byte by byte too: with every kind so, the whole
     * text is, which gives the same pieces.
     */
    void
    Run(const TokenList &tokens, const int *numbers,
	    std::pmr::vector<uint32_t> *tokenKinds)
    {
	const size_t n = tokens.size();
	uint32_t *kinds = tokenKinds->data();
	size_t t = 0;
	bool inText = false;	/* The last piece is text that the next text
				 * token goes on. */
	const char *at = text;
	while (at != nullptr && at < end) {
	    if (skip != skipEnd) {
		const char *skipped = Skip(at);
		if (skipped != at) {
		    at = skipped;
		    inText = false;
		    continue;
		}
	    }
	    if (t < n && tokens[t].bytes < at) {
		/* After a skip range, far ahead; else a step or two. */
		t = std::lower_bound(tokens.begin() + t, tokens.end(), at,
			[](const TokenText &token, const char *p) {
			    return token.bytes < p;
			}) - tokens.begin();
	    }
	    if (t < n && tokens[t].bytes == at) {
		uint32_t &k = kinds[numbers[t]];
		if (k == 0) {
		    k = Classify(tokens[t]);
		}
		const char *next = at + tokens[t].length;
		switch (k & TOKEN_KIND) {
		case TOKEN_TEXT:
		    if (!inText || (skip != skipEnd && text + skip->from == at)) {
			Emit(at, UNIT_TEXT, EL_NONE,
				(k & TOKEN_WORDS) ? UF_WORDS : 0);
			inText = true;
		    }
		    at = TextTokens(tokens, numbers, kinds, &t, next, k);
		    continue;
		case TOKEN_START: {
		    const Element name = static_cast<Element>(k >> 8);
		    const bool selfClosing = (k & TOKEN_SELF_CLOSING) != 0;
		    nameHash = static_cast<uint8_t>(k >> 16);
		    Emit(at, UNIT_START, name, selfClosing ? UF_SELF_CLOSING : 0);
		    Region(UNIT_START, name, selfClosing);
		    at = AfterStartTag(next, name);
		    ++t;
		    inText = false;
		    continue;
		}
		case TOKEN_END: {
		    const Element name = static_cast<Element>(k >> 8);
		    nameHash = static_cast<uint8_t>(k >> 16);
		    const bool closes = Region(UNIT_ENDTAG, name, false);
		    Emit(at, UNIT_ENDTAG, name, closes ? UF_CLOSES_REGION : 0);
		    at = next;
		    ++t;
		    inText = false;
		    continue;
		}
		default:
		    break;
		}
	    }
	    if (inText && (*at != '<' || !StartsMarkup(at))
		    && !(skip != skipEnd && text + skip->from == at)) {
		/* Text read byte by byte goes on the text piece before it. */
		const char *stop = TextStop(at);
		if (!(units->back().flags & UF_WORDS)
			&& !EmptyTrimmed(at, stop - at)) {
		    units->back().flags |= UF_WORDS;
		}
		at = stop;
		continue;
	    }
	    at = Step(at);
	    inText = false;
	}
	Emit(end, UNIT_END);
    }

    /*
     * Goes on the text piece of the text token *t (of kind k), which
     * ends at next, with the text tokens that follow, up to a skip
     * range. A token that does not start with "<" is text, with words
     * unless it is a single whitespace byte (whitespace comes one byte a
     * token). Returns where the scan goes on, with *t the token there.
     */
    const char *
    TextTokens(const TokenList &tokens, const int *numbers, uint32_t *kinds,
	    size_t *t, const char *next, uint32_t k)
    {
	const size_t n = tokens.size();
	uint32_t words = k;
	const char *limit = (skip != skipEnd) ? text + skip->from : end;
	size_t u = *t + 1;
	while (u < n && next < limit) {
	    const TokenText &token = tokens[u];
	    if (token.bytes[0] != '<') {
		if (token.length > 1 || !IsWhitespaceByte(
			static_cast<unsigned char>(token.bytes[0]))) {
		    words |= TOKEN_WORDS;
		}
	    } else {
		uint32_t &m = kinds[numbers[u]];
		if (m == 0) {
		    m = Classify(token);
		}
		if ((m & TOKEN_KIND) != TOKEN_TEXT) {
		    break;
		}
		words |= m;
	    }
	    next += token.length;
	    ++u;
	}
	if (words & TOKEN_WORDS) {
	    units->back().flags |= UF_WORDS;
	}
	*t = u;
	return next;
    }

    /* What a token is, from its bytes alone (see TokenKind). */
    uint32_t
    Classify(const TokenText &token)
    {
	const char *p = token.bytes, *stop = p + token.length;
	if (*p != '<' || !StartsMarkup(p)) {
	    /* A token that starts with a "<" of text runs to the next ">"
	     * and may hold a tag: that one is read byte by byte. */
	    if (*p == '<' && std::memchr(p + 1, '<', stop - p - 1) != nullptr) {
		return TOKEN_OTHER;
	    }
	    return EmptyTrimmed(p, stop - p) ? TOKEN_TEXT
		    : TOKEN_TEXT | TOKEN_WORDS;
	}
	const bool isEnd = p[1] == '/';
	const char *nameStart = p + (isEnd ? 2 : 1);
	if (stop[-1] != '>' || token.length < 3
		|| !IsAlpha(static_cast<unsigned char>(*nameStart))) {
	    return TOKEN_OTHER;
	}
	/* The token is the whole tag when the tag, read within the token,
	 * ends at its last byte: its quotes are closed and its ">" is outside
	 * them. (The token ends at its first ">".) */
	Element name;
	bool selfClosing;
	if (TagEndBefore(nameStart, stop, &name, &selfClosing) != stop) {
	    return TOKEN_OTHER;
	}
	uint32_t k = (isEnd ? TOKEN_END : TOKEN_START)
		| (static_cast<uint32_t>(name) << 8);
	if (name == EL_OTHER) {
	    k |= static_cast<uint32_t>(nameHash) << 16;
	}
	if (selfClosing) {
	    k |= TOKEN_SELF_CLOSING;
	}
	return k;
    }
};

} // namespace

namespace {

/*
 * A name of up to 16 bytes, lower-cased, in two words; ORing 0x20 lowers
 * exactly the upper-case letters among the bytes that can meet a known
 * name (the others it leaves, or turns into no letter or digit). A control
 * byte would turn into a digit or a sign ("h" and 0x11 into "h1"), so a
 * name with one is no known name.
 */
struct PackedName {
    uint64_t low, high;
};

inline bool
Pack(
    const char *name,
    size_t length,
    PackedName *out)
{
    if (length == 0 || length > 16) {
	return false;
    }
    unsigned char bytes[16] = {};
    std::memcpy(bytes, name, length);
    for (size_t k = 0; k < length; ++k) {
	if (bytes[k] < 0x20) {
	    return false;
	}
    }
    uint64_t low, high;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + 8, 8);
    /* Lower-case every byte of the name, and none past it. */
    const uint64_t ones = 0x2020202020202020ull;
    out->low = low | (length >= 8 ? ones : ones & ((1ull << (8 * length)) - 1));
    out->high = high | (length >= 16 ? ones : length <= 8 ? 0
	    : ones & ((1ull << (8 * (length - 8))) - 1));
    return true;
}

inline size_t
Slot(
    const PackedName &n)
{
    uint64_t h = n.low * 0x9e3779b97f4a7c15ull ^ n.high * 0xbf58476d1ce4e5b9ull;
    return static_cast<size_t>(h >> 56);	/* 256 slots. */
}

struct NameTable {
    struct Entry {
	PackedName name;
	Element element;
    } slots[256];

    NameTable()
    {
	for (Entry &e : slots) {
	    e.element = EL_NONE;
	}
	for (const NamedElement &e : kElements) {
	    PackedName n = {0, 0};
	    Pack(e.name, std::strlen(e.name), &n);
	    size_t s = Slot(n);
	    while (slots[s].element != EL_NONE) {
		s = (s + 1) & 255;
	    }
	    slots[s] = {n, e.element};
	}
    }
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ElementName --
 *
 *	The lower-case name of an element of elements.def, to write its
 *	tags; "" for EL_NONE and EL_OTHER.
 *
 *----------------------------------------------------------------------
 */

const char *
ElementName(
    Element e)
{
    static const char *const names[EL_COUNT] = {
	"", "",
#define ELEMENT(id, name, flags, look) name,
#include "elements.def"
#undef ELEMENT
    };
    return static_cast<unsigned>(e) < EL_COUNT ? names[e] : "";
}

/*
 *----------------------------------------------------------------------
 *
 * ElementOf --
 *
 *	The element of a tag name (of the given length, in any case), by
 *	the hash table of the names of elements.def.
 *
 * Results:
 *	The element, or EL_OTHER for a name not in the list.
 *
 *----------------------------------------------------------------------
 */

Element
ElementOf(
    const char *name,
    size_t length)
{
    static const NameTable table;
    PackedName n = {0, 0};
    if (!Pack(name, length, &n)) {
	return EL_OTHER;
    }
    for (size_t s = Slot(n); table.slots[s].element != EL_NONE;
	    s = (s + 1) & 255) {
	if (table.slots[s].name.low == n.low
		&& table.slots[s].name.high == n.high) {
	    return table.slots[s].element;
	}
    }
    return EL_OTHER;
}

/*
 *----------------------------------------------------------------------
 *
 * ScanHtml --
 *
 *	Cuts the text into its pieces, in order, and ends them with a piece
 *	of kind UNIT_END at the end of the text. Text pieces that hold a
 *	byte other than whitespace (the six bytes of the token rule) are
 *	marked UF_WORDS. tokens are the tokens of the text and numbers their
 *	numbers (equal texts, equal numbers): the scan reads most tokens by
 *	the kind of their number, which it keeps in tokenKinds (indexed by
 *	number, 0 for not known yet, and shared by the texts numbered
 *	together). Where the scan comes to the start of one of the skips (if
 *	given, in ascending order) reading plain text outside excluded
 *	regions, it passes over it, as a piece UNIT_SKIPPED.
 *
 * Results:
 *	The pieces in units.
 *
 * Side effects:
 *	The kinds of the tokens read are kept in tokenKinds.
 *
 *----------------------------------------------------------------------
 */

void
ScanHtml(
    const char *text,
    size_t length,
    const TokenList &tokens,
    const int *numbers,
    std::pmr::vector<uint32_t> *tokenKinds,
    const std::pmr::vector<SkipRange> *skips,
    UnitList *units)
{
    /* Every tag, comment or declaration starts a token of the text, and
     * a text or a raw piece follows most of them: room for two pieces a
     * token, of which real text uses far fewer (untouched, the room
     * costs no memory). */
    units->clear();
    units->reserve(2 * tokens.size() + 16);
    Scanner scanner{text, text + length, units};
    if (skips != nullptr) {
	scanner.skip = skips->data();
	scanner.skipEnd = skips->data() + skips->size();
    }
    scanner.Run(tokens, numbers, tokenKinds);
}
