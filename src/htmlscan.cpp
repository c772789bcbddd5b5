/*
 * htmlscan.cpp --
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
 *	can stand in them. So are those inside the page's own ins and del.
 */

#include "html.h"

#include <algorithm>

namespace {

struct NamedElement {
    const char *name;
    Element element;
};

/* Sorted by name, for a binary search. */
const NamedElement kElements[] = {
    {"a", EL_A}, {"address", EL_ADDRESS}, {"applet", EL_APPLET},
    {"area", EL_AREA}, {"article", EL_ARTICLE}, {"aside", EL_ASIDE},
    {"b", EL_B}, {"base", EL_BASE}, {"basefont", EL_BASEFONT},
    {"bgsound", EL_BGSOUND}, {"big", EL_BIG}, {"blockquote", EL_BLOCKQUOTE},
    {"body", EL_BODY}, {"br", EL_BR}, {"button", EL_BUTTON},
    {"caption", EL_CAPTION}, {"center", EL_CENTER}, {"code", EL_CODE},
    {"col", EL_COL}, {"colgroup", EL_COLGROUP}, {"datalist", EL_DATALIST},
    {"dd", EL_DD}, {"del", EL_DEL}, {"details", EL_DETAILS},
    {"dialog", EL_DIALOG}, {"dir", EL_DIR}, {"div", EL_DIV}, {"dl", EL_DL},
    {"dt", EL_DT}, {"em", EL_EM}, {"embed", EL_EMBED},
    {"fieldset", EL_FIELDSET}, {"figcaption", EL_FIGCAPTION},
    {"figure", EL_FIGURE}, {"font", EL_FONT}, {"footer", EL_FOOTER},
    {"form", EL_FORM}, {"frame", EL_FRAME}, {"frameset", EL_FRAMESET},
    {"h1", EL_H1}, {"h2", EL_H2}, {"h3", EL_H3}, {"h4", EL_H4},
    {"h5", EL_H5}, {"h6", EL_H6}, {"head", EL_HEAD}, {"header", EL_HEADER},
    {"hgroup", EL_HGROUP}, {"hr", EL_HR}, {"html", EL_HTML}, {"i", EL_I},
    {"iframe", EL_IFRAME}, {"img", EL_IMG}, {"input", EL_INPUT},
    {"ins", EL_INS}, {"keygen", EL_KEYGEN}, {"li", EL_LI},
    {"link", EL_LINK}, {"listing", EL_LISTING}, {"main", EL_MAIN},
    {"marquee", EL_MARQUEE}, {"math", EL_MATH}, {"menu", EL_MENU},
    {"meta", EL_META}, {"nav", EL_NAV}, {"nobr", EL_NOBR},
    {"noembed", EL_NOEMBED}, {"noframes", EL_NOFRAMES},
    {"noscript", EL_NOSCRIPT}, {"object", EL_OBJECT}, {"ol", EL_OL},
    {"optgroup", EL_OPTGROUP}, {"option", EL_OPTION}, {"p", EL_P},
    {"param", EL_PARAM}, {"picture", EL_PICTURE},
    {"plaintext", EL_PLAINTEXT}, {"pre", EL_PRE}, {"s", EL_S},
    {"script", EL_SCRIPT}, {"search", EL_SEARCH}, {"section", EL_SECTION},
    {"select", EL_SELECT}, {"small", EL_SMALL}, {"source", EL_SOURCE},
    {"strike", EL_STRIKE}, {"strong", EL_STRONG}, {"style", EL_STYLE},
    {"summary", EL_SUMMARY}, {"svg", EL_SVG}, {"table", EL_TABLE},
    {"tbody", EL_TBODY}, {"td", EL_TD}, {"template", EL_TEMPLATE},
    {"textarea", EL_TEXTAREA}, {"tfoot", EL_TFOOT}, {"th", EL_TH},
    {"thead", EL_THEAD}, {"title", EL_TITLE}, {"tr", EL_TR},
    {"track", EL_TRACK}, {"tt", EL_TT}, {"u", EL_U}, {"ul", EL_UL},
    {"wbr", EL_WBR}, {"xmp", EL_XMP},
};

const uint32_t kVoid = EF_VOID | EF_SPECIAL;
const uint32_t kBlock = EF_SPECIAL | EF_CLOSES_P;
const uint32_t kFormatting = EF_FORMATTING | EF_INLINE;

/* The flags of each element, in the order of the enumeration. */
const uint32_t kFlags[EL_COUNT] = {
    /* EL_NONE */ 0,
    /* EL_OTHER */ EF_INLINE,
    /* EL_A */ kFormatting,
    /* EL_ADDRESS */ kBlock,
    /* EL_APPLET */ EF_SPECIAL | EF_SCOPE,
    /* EL_AREA */ kVoid,
    /* EL_ARTICLE */ kBlock,
    /* EL_ASIDE */ kBlock,
    /* EL_B */ kFormatting,
    /* EL_BASE */ kVoid | EF_IN_HEAD,
    /* EL_BASEFONT */ kVoid | EF_IN_HEAD,
    /* EL_BGSOUND */ kVoid | EF_IN_HEAD,
    /* EL_BIG */ kFormatting,
    /* EL_BLOCKQUOTE */ kBlock,
    /* EL_BODY */ EF_SPECIAL,
    /* EL_BR */ kVoid | EF_INLINE | EF_IN_MARK,
    /* EL_BUTTON */ EF_SPECIAL | EF_INLINE,
    /* EL_CAPTION */ EF_SPECIAL | EF_SCOPE,
    /* EL_CENTER */ kBlock,
    /* EL_CODE */ kFormatting,
    /* EL_COL */ kVoid,
    /* EL_COLGROUP */ EF_SPECIAL | EF_NO_MARK,
    /* EL_DATALIST */ EF_NO_MARK,
    /* EL_DD */ EF_SPECIAL,
    /* EL_DEL */ EF_EXCLUDED | EF_INLINE,
    /* EL_DETAILS */ kBlock,
    /* EL_DIALOG */ kBlock,
    /* EL_DIR */ kBlock | EF_NO_MARK,
    /* EL_DIV */ kBlock,
    /* EL_DL */ kBlock | EF_NO_MARK,
    /* EL_DT */ EF_SPECIAL,
    /* EL_EM */ kFormatting,
    /* EL_EMBED */ kVoid | EF_INLINE,
    /* EL_FIELDSET */ kBlock,
    /* EL_FIGCAPTION */ kBlock,
    /* EL_FIGURE */ kBlock,
    /* EL_FONT */ kFormatting,
    /* EL_FOOTER */ kBlock,
    /* EL_FORM */ kBlock,
    /* EL_FRAME */ kVoid,
    /* EL_FRAMESET */ EF_SPECIAL | EF_NO_MARK,
    /* EL_H1 */ kBlock | EF_HEADING,
    /* EL_H2 */ kBlock | EF_HEADING,
    /* EL_H3 */ kBlock | EF_HEADING,
    /* EL_H4 */ kBlock | EF_HEADING,
    /* EL_H5 */ kBlock | EF_HEADING,
    /* EL_H6 */ kBlock | EF_HEADING,
    /* EL_HEAD */ EF_SPECIAL | EF_NO_MARK | EF_IN_HEAD,
    /* EL_HEADER */ kBlock,
    /* EL_HGROUP */ kBlock | EF_NO_MARK,
    /* EL_HR */ kVoid | EF_CLOSES_P,
    /* EL_HTML */ EF_SPECIAL | EF_SCOPE | EF_NO_MARK | EF_IN_HEAD,
    /* EL_I */ kFormatting,
    /* EL_IFRAME */ EF_SPECIAL | EF_RAW | EF_INLINE,
    /* EL_IMG */ kVoid | EF_INLINE | EF_IN_MARK,
    /* EL_INPUT */ kVoid | EF_INLINE,
    /* EL_INS */ EF_EXCLUDED | EF_INLINE,
    /* EL_KEYGEN */ kVoid | EF_INLINE,
    /* EL_LI */ EF_SPECIAL,
    /* EL_LINK */ kVoid | EF_IN_HEAD,
    /* EL_LISTING */ kBlock,
    /* EL_MAIN */ kBlock,
    /* EL_MARQUEE */ EF_SPECIAL | EF_SCOPE,
    /* EL_MATH */ EF_EXCLUDED | EF_INLINE,
    /* EL_MENU */ kBlock | EF_NO_MARK,
    /* EL_META */ kVoid | EF_IN_HEAD,
    /* EL_NAV */ kBlock,
    /* EL_NOBR */ kFormatting,
    /* EL_NOEMBED */ EF_SPECIAL | EF_RAW,
    /* EL_NOFRAMES */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_NOSCRIPT */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_OBJECT */ EF_SPECIAL | EF_SCOPE | EF_INLINE,
    /* EL_OL */ kBlock | EF_NO_MARK,
    /* EL_OPTGROUP */ EF_NO_MARK,
    /* EL_OPTION */ EF_NO_MARK,
    /* EL_P */ kBlock,
    /* EL_PARAM */ kVoid,
    /* EL_PICTURE */ EF_NO_MARK | EF_INLINE,
    /* EL_PLAINTEXT */ kBlock | EF_RAW,
    /* EL_PRE */ kBlock,
    /* EL_S */ kFormatting,
    /* EL_SCRIPT */ EF_SPECIAL | EF_RAW | EF_IN_HEAD | EF_INLINE,
    /* EL_SEARCH */ kBlock,
    /* EL_SECTION */ kBlock,
    /* EL_SELECT */ EF_SPECIAL | EF_EXCLUDED | EF_NO_MARK | EF_INLINE,
    /* EL_SMALL */ kFormatting,
    /* EL_SOURCE */ kVoid,
    /* EL_STRIKE */ kFormatting,
    /* EL_STRONG */ kFormatting,
    /* EL_STYLE */ EF_SPECIAL | EF_RAW | EF_IN_HEAD | EF_INLINE,
    /* EL_SUMMARY */ kBlock,
    /* EL_SVG */ EF_EXCLUDED | EF_INLINE,
    /* EL_TABLE */ kBlock | EF_SCOPE | EF_NO_MARK,
    /* EL_TBODY */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TD */ EF_SPECIAL | EF_SCOPE,
    /* EL_TEMPLATE */ EF_SPECIAL | EF_SCOPE | EF_EXCLUDED | EF_IN_HEAD,
    /* EL_TEXTAREA */ EF_SPECIAL | EF_RAW | EF_INLINE,
    /* EL_TFOOT */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TH */ EF_SPECIAL | EF_SCOPE,
    /* EL_THEAD */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TITLE */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_TR */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TRACK */ kVoid,
    /* EL_TT */ kFormatting,
    /* EL_U */ kFormatting,
    /* EL_UL */ kBlock | EF_NO_MARK,
    /* EL_WBR */ kVoid | EF_INLINE | EF_IN_MARK,
    /* EL_XMP */ kBlock | EF_RAW,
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

/* Does text[at, end) begin with the lower-case name, in any case? */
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

struct Scanner {
    const char *text;
    const char *end;
    UnitList *units;
    Element excludedBy = EL_NONE;	/* The element of the excluded region
					 * the scan is in, or EL_NONE. */
    int excludedDepth = 0;	/* Its start tags met, less its end tags. */

    void
    Emit(const char *at, UnitKind kind, Element name = EL_NONE,
	    uint8_t flags = 0)
    {
	if (excludedBy != EL_NONE) {
	    flags |= UF_EXCLUDED;
	}
	units->push_back({static_cast<uint32_t>(at - text), kind, name, flags,
		0});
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
	const char *nameStart = at;
	while (at < end && !IsHtmlSpace(*at) && *at != '/' && *at != '>') {
	    ++at;
	}
	*name = ElementOf(nameStart, at - nameStart);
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
	    /* An attribute: its name (a first "=" belongs to it), then
	     * perhaps "=" and a value. */
	    ++at;
	    while (at < end && !IsHtmlSpace(*at) && *at != '/' && *at != '>'
		    && *at != '=') {
		++at;
	    }
	    while (at < end && IsHtmlSpace(*at)) {
		++at;
	    }
	    if (at >= end || *at != '=') {
		continue;
	    }
	    ++at;
	    while (at < end && IsHtmlSpace(*at)) {
		++at;
	    }
	    if (at < end && (*at == '"' || *at == '\'')) {
		const char *close = static_cast<const char *>(
			std::memchr(at + 1, *at, end - at - 1));
		if (close == nullptr) {
		    return nullptr;
		}
		at = close + 1;
	    } else {
		while (at < end && !IsHtmlSpace(*at) && *at != '>') {
		    ++at;
		}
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
	    }
	}
	const size_t length = std::strlen(tag);
	for (;;) {
	    const char *lt = static_cast<const char *>(
		    std::memchr(at, '<', end - at));
	    if (lt == nullptr) {
		return end;
	    }
	    const char *after = lt + 2 + length;
	    if (lt + 1 < end && lt[1] == '/'
		    && StartsWithName(lt + 2, end, tag, length) && after < end
		    && (IsHtmlSpace(*after) || *after == '/' || *after == '>')) {
		return lt;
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

    void
    Run()
    {
	const char *at = text;
	while (at < end) {
	    if (*at != '<' || !StartsMarkup(at)) {
		const char *stop = TextEnd(at);
		Emit(at, UNIT_TEXT);
		at = stop;
		continue;
	    }
	    const unsigned char c = static_cast<unsigned char>(at[1]);
	    if (c == '!') {
		if (end - at >= 4 && at[2] == '-' && at[3] == '-') {
		    Emit(at, UNIT_COMMENT);
		    at = CommentEnd(at);
		} else {
		    uint8_t flags = StartsWithName(at + 2, end, "doctype", 7)
			    ? UF_DOCTYPE : 0;
		    Emit(at, UNIT_DECL, EL_NONE, flags);
		    at = PastGreater(at + 2);
		}
		continue;
	    }
	    if (c == '?') {
		Emit(at, UNIT_DECL);
		at = PastGreater(at + 2);
		continue;
	    }
	    if (c == '/') {
		if (at + 2 < end && at[2] == '>') {
		    Emit(at, UNIT_DROPPED);
		    at += 3;
		    continue;
		}
		if (at + 2 >= end || !IsAlpha(static_cast<unsigned char>(at[2]))) {
		    Emit(at, UNIT_DECL);
		    at = PastGreater(at + 2);
		    continue;
		}
		Element name;
		bool selfClosing;
		const char *stop = TagEnd(at + 2, &name, &selfClosing);
		if (stop == nullptr) {
		    Emit(at, UNIT_DROPPED);
		    break;
		}
		const bool closes = Region(UNIT_ENDTAG, name, false);
		Emit(at, UNIT_ENDTAG, name, closes ? UF_CLOSES_REGION : 0);
		at = stop;
		continue;
	    }
	    /* "<" and a letter: a start tag. */
	    Element name;
	    bool selfClosing;
	    const char *stop = TagEnd(at + 1, &name, &selfClosing);
	    if (stop == nullptr) {
		Emit(at, UNIT_DROPPED);
		break;
	    }
	    Emit(at, UNIT_START, name, selfClosing ? UF_SELF_CLOSING : 0);
	    Region(UNIT_START, name, selfClosing);
	    at = stop;
	    if (ElementFlags(name) & EF_RAW) {
		const char *rawEnd = RawEnd(at, name);
		if (rawEnd > at) {
		    Emit(at, UNIT_RAW);
		}
		at = rawEnd;
	    }
	}
	Emit(end, UNIT_END);
    }
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ElementOf, ElementFlags --
 *
 *	The element of a tag name (of the given length, in any case), and
 *	what the element is to the parser and to the marks.
 *
 *----------------------------------------------------------------------
 */

Element
ElementOf(
    const char *name,
    size_t length)
{
    char lower[12];
    if (length == 0 || length >= sizeof(lower)) {
	return EL_OTHER;
    }
    for (size_t k = 0; k < length; ++k) {
	lower[k] = static_cast<char>(Lower(static_cast<unsigned char>(name[k])));
    }
    lower[length] = '\0';
    const NamedElement *first = kElements;
    const NamedElement *last = kElements + sizeof(kElements) / sizeof(kElements[0]);
    const NamedElement *found = std::lower_bound(first, last, lower,
	    [](const NamedElement &e, const char *n) {
		return std::strcmp(e.name, n) < 0;
	    });
    return (found != last && std::strcmp(found->name, lower) == 0)
	    ? found->element : EL_OTHER;
}

uint32_t
ElementFlags(
    Element element)
{
    return kFlags[element];
}

/* The whitespace of HTML's tokenizer: tab, line feed, form feed, carriage
 * return and space (not the vertical tab of the token rule). */
bool
IsHtmlSpace(
    unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

/*
 *----------------------------------------------------------------------
 *
 * ScanHtml --
 *
 *	Cuts the text into its pieces, in order, and ends them with a piece
 *	of kind UNIT_END at the end of the text. Text pieces that hold a
 *	byte other than whitespace (the six bytes of the token rule) are
 *	marked UF_WORDS.
 *
 *----------------------------------------------------------------------
 */

void
ScanHtml(
    const char *text,
    size_t length,
    UnitList *units)
{
    units->clear();
    Scanner scanner{text, text + length, units};
    scanner.Run();
    /* Which text pieces hold words. */
    for (size_t k = 0; k + 1 < units->size(); ++k) {
	HtmlUnit &u = (*units)[k];
	if (u.kind != UNIT_TEXT) {
	    continue;
	}
	const char *p = text + u.start, *stop = text + (*units)[k + 1].start;
	for (; p < stop; ++p) {
	    if (!IsWhitespaceByte(static_cast<unsigned char>(*p))) {
		u.flags |= UF_WORDS;
		break;
	    }
	}
    }
}
