/*
 * html.h --
 *
 *	Private to the files of the well-formed markup (lexer.cpp,
 *	treemodel.cpp, markup.cpp): the pieces of an HTML text as the
 *	browser's tokenizer cuts it, and the elements they name.
 */

#ifndef TAGDELTA_HTML_H
#define TAGDELTA_HTML_H

#include "../tagdelta.h"

#include <cstdint>

/*
 * The elements whose names matter to the marks; every other name is
 * EL_OTHER. The order is that of ElementFlags' table.
 */
enum Element : uint8_t {
    EL_NONE, EL_OTHER,
    EL_A, EL_ADDRESS, EL_APPLET, EL_AREA, EL_ARTICLE, EL_ASIDE, EL_B,
    EL_BASE, EL_BASEFONT, EL_BGSOUND, EL_BIG, EL_BLOCKQUOTE, EL_BODY, EL_BR,
    EL_BUTTON, EL_CAPTION, EL_CENTER, EL_CODE, EL_COL, EL_COLGROUP,
    EL_DATALIST, EL_DD, EL_DEL, EL_DETAILS, EL_DIALOG, EL_DIR, EL_DIV,
    EL_DL, EL_DT, EL_EM, EL_EMBED, EL_FIELDSET, EL_FIGCAPTION, EL_FIGURE,
    EL_FONT, EL_FOOTER, EL_FORM, EL_FRAME, EL_FRAMESET, EL_H1, EL_H2, EL_H3,
    EL_H4, EL_H5, EL_H6, EL_HEAD, EL_HEADER, EL_HGROUP, EL_HR, EL_HTML,
    EL_I, EL_IFRAME, EL_IMG, EL_INPUT, EL_INS, EL_KEYGEN, EL_LI, EL_LINK,
    EL_LISTING, EL_MAIN, EL_MARQUEE, EL_MATH, EL_MENU, EL_META, EL_NAV,
    EL_NOBR, EL_NOEMBED, EL_NOFRAMES, EL_NOSCRIPT, EL_OBJECT, EL_OL,
    EL_OPTGROUP, EL_OPTION, EL_P, EL_PARAM, EL_PICTURE, EL_PLAINTEXT,
    EL_PRE, EL_S, EL_SCRIPT, EL_SEARCH, EL_SECTION, EL_SELECT, EL_SMALL,
    EL_SOURCE, EL_STRIKE, EL_STRONG, EL_STYLE, EL_SUMMARY, EL_SVG,
    EL_TABLE, EL_TBODY, EL_TD, EL_TEMPLATE, EL_TEXTAREA, EL_TFOOT, EL_TH,
    EL_THEAD, EL_TITLE, EL_TR, EL_TRACK, EL_TT, EL_U, EL_UL, EL_WBR,
    EL_XMP,
    EL_COUNT
};

/* What an element is to the browser's parser and to the marks. */
enum ElementFlag : uint32_t {
    EF_VOID = 1u << 0,		/* Has no content and no end tag. */
    EF_SPECIAL = 1u << 1,	/* "Special" to the parser: an end tag of
				 * another element stops at it. */
    EF_CLOSES_P = 1u << 2,	/* Its start tag closes an open p. */
    EF_FORMATTING = 1u << 3,	/* Rebuilt by the parser when closed early. */
    EF_NO_MARK = 1u << 4,	/* No ins or del may stand as its child. */
    EF_RAW = 1u << 5,		/* Its content is raw text, not markup. */
    EF_EXCLUDED = 1u << 6,	/* Its content holds no words to mark. */
    EF_INLINE = 1u << 7,	/* Does not break a line of text. */
    EF_HEADING = 1u << 8,
    EF_SCOPE = 1u << 9,		/* Bounds the default scope of the parser. */
    EF_IN_MARK = 1u << 10,	/* A void element that may stand in a mark. */
    EF_IN_HEAD = 1u << 11	/* May stand in a document's head. */
};

Element ElementOf(const char *name, size_t length);

constexpr uint32_t kVoidElement = EF_VOID | EF_SPECIAL;
constexpr uint32_t kBlockElement = EF_SPECIAL | EF_CLOSES_P;
constexpr uint32_t kFormattingElement = EF_FORMATTING | EF_INLINE;

/* The flags of each element, in the order of the enumeration. */
inline constexpr uint32_t kElementFlags[EL_COUNT] = {
    /* EL_NONE */ 0,
    /* EL_OTHER */ EF_INLINE,
    /* EL_A */ kFormattingElement,
    /* EL_ADDRESS */ kBlockElement,
    /* EL_APPLET */ EF_SPECIAL | EF_SCOPE,
    /* EL_AREA */ kVoidElement,
    /* EL_ARTICLE */ kBlockElement,
    /* EL_ASIDE */ kBlockElement,
    /* EL_B */ kFormattingElement,
    /* EL_BASE */ kVoidElement | EF_IN_HEAD,
    /* EL_BASEFONT */ kVoidElement | EF_IN_HEAD,
    /* EL_BGSOUND */ kVoidElement | EF_IN_HEAD,
    /* EL_BIG */ kFormattingElement,
    /* EL_BLOCKQUOTE */ kBlockElement,
    /* EL_BODY */ EF_SPECIAL,
    /* EL_BR */ kVoidElement | EF_INLINE | EF_IN_MARK,
    /* EL_BUTTON */ EF_SPECIAL | EF_INLINE,
    /* EL_CAPTION */ EF_SPECIAL | EF_SCOPE,
    /* EL_CENTER */ kBlockElement,
    /* EL_CODE */ kFormattingElement,
    /* EL_COL */ kVoidElement,
    /* EL_COLGROUP */ EF_SPECIAL | EF_NO_MARK,
    /* EL_DATALIST */ EF_NO_MARK,
    /* EL_DD */ EF_SPECIAL,
    /* EL_DEL */ EF_EXCLUDED | EF_INLINE,
    /* EL_DETAILS */ kBlockElement,
    /* EL_DIALOG */ kBlockElement,
    /* EL_DIR */ kBlockElement | EF_NO_MARK,
    /* EL_DIV */ kBlockElement,
    /* EL_DL */ kBlockElement | EF_NO_MARK,
    /* EL_DT */ EF_SPECIAL,
    /* EL_EM */ kFormattingElement,
    /* EL_EMBED */ kVoidElement | EF_INLINE,
    /* EL_FIELDSET */ kBlockElement,
    /* EL_FIGCAPTION */ kBlockElement,
    /* EL_FIGURE */ kBlockElement,
    /* EL_FONT */ kFormattingElement,
    /* EL_FOOTER */ kBlockElement,
    /* EL_FORM */ kBlockElement,
    /* EL_FRAME */ kVoidElement,
    /* EL_FRAMESET */ EF_SPECIAL | EF_NO_MARK,
    /* EL_H1 */ kBlockElement | EF_HEADING,
    /* EL_H2 */ kBlockElement | EF_HEADING,
    /* EL_H3 */ kBlockElement | EF_HEADING,
    /* EL_H4 */ kBlockElement | EF_HEADING,
    /* EL_H5 */ kBlockElement | EF_HEADING,
    /* EL_H6 */ kBlockElement | EF_HEADING,
    /* EL_HEAD */ EF_SPECIAL | EF_NO_MARK | EF_IN_HEAD,
    /* EL_HEADER */ kBlockElement,
    /* EL_HGROUP */ kBlockElement | EF_NO_MARK,
    /* EL_HR */ kVoidElement | EF_CLOSES_P,
    /* EL_HTML */ EF_SPECIAL | EF_SCOPE | EF_NO_MARK | EF_IN_HEAD,
    /* EL_I */ kFormattingElement,
    /* EL_IFRAME */ EF_SPECIAL | EF_RAW | EF_INLINE,
    /* EL_IMG */ kVoidElement | EF_INLINE | EF_IN_MARK,
    /* EL_INPUT */ kVoidElement | EF_INLINE,
    /* EL_INS */ EF_EXCLUDED | EF_INLINE,
    /* EL_KEYGEN */ kVoidElement | EF_INLINE,
    /* EL_LI */ EF_SPECIAL,
    /* EL_LINK */ kVoidElement | EF_IN_HEAD,
    /* EL_LISTING */ kBlockElement,
    /* EL_MAIN */ kBlockElement,
    /* EL_MARQUEE */ EF_SPECIAL | EF_SCOPE,
    /* EL_MATH */ EF_EXCLUDED | EF_INLINE,
    /* EL_MENU */ kBlockElement | EF_NO_MARK,
    /* EL_META */ kVoidElement | EF_IN_HEAD,
    /* EL_NAV */ kBlockElement,
    /* EL_NOBR */ kFormattingElement,
    /* EL_NOEMBED */ EF_SPECIAL | EF_RAW,
    /* EL_NOFRAMES */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_NOSCRIPT */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_OBJECT */ EF_SPECIAL | EF_SCOPE | EF_INLINE,
    /* EL_OL */ kBlockElement | EF_NO_MARK,
    /* EL_OPTGROUP */ EF_NO_MARK,
    /* EL_OPTION */ EF_NO_MARK,
    /* EL_P */ kBlockElement,
    /* EL_PARAM */ kVoidElement,
    /* EL_PICTURE */ EF_NO_MARK | EF_INLINE,
    /* EL_PLAINTEXT */ kBlockElement | EF_RAW,
    /* EL_PRE */ kBlockElement,
    /* EL_S */ kFormattingElement,
    /* EL_SCRIPT */ EF_SPECIAL | EF_RAW | EF_IN_HEAD | EF_INLINE,
    /* EL_SEARCH */ kBlockElement,
    /* EL_SECTION */ kBlockElement,
    /* EL_SELECT */ EF_SPECIAL | EF_EXCLUDED | EF_NO_MARK | EF_INLINE,
    /* EL_SMALL */ kFormattingElement,
    /* EL_SOURCE */ kVoidElement,
    /* EL_STRIKE */ kFormattingElement,
    /* EL_STRONG */ kFormattingElement,
    /* EL_STYLE */ EF_SPECIAL | EF_RAW | EF_IN_HEAD | EF_INLINE,
    /* EL_SUMMARY */ kBlockElement,
    /* EL_SVG */ EF_EXCLUDED | EF_INLINE,
    /* EL_TABLE */ kBlockElement | EF_SCOPE | EF_NO_MARK,
    /* EL_TBODY */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TD */ EF_SPECIAL | EF_SCOPE,
    /* EL_TEMPLATE */ EF_SPECIAL | EF_SCOPE | EF_EXCLUDED | EF_IN_HEAD,
    /* EL_TEXTAREA */ EF_SPECIAL | EF_RAW | EF_INLINE,
    /* EL_TFOOT */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TH */ EF_SPECIAL | EF_SCOPE,
    /* EL_THEAD */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TITLE */ EF_SPECIAL | EF_RAW | EF_IN_HEAD,
    /* EL_TR */ EF_SPECIAL | EF_NO_MARK,
    /* EL_TRACK */ kVoidElement,
    /* EL_TT */ kFormattingElement,
    /* EL_U */ kFormattingElement,
    /* EL_UL */ kBlockElement | EF_NO_MARK,
    /* EL_WBR */ kVoidElement | EF_INLINE | EF_IN_MARK,
    /* EL_XMP */ kBlockElement | EF_RAW,
};


inline uint32_t
ElementFlags(
    Element element)
{
    return kElementFlags[element];
}

/*
 * HtmlUnit --
 *
 *	One piece of an HTML text as the browser's tokenizer cuts it: a run
 *	of text, a start or end tag, a comment, a declaration (a doctype, a
 *	bogus comment), the raw content of a script, style, title or the
 *	like, or bytes the tokenizer drops (a tag cut off by the end of the
 *	text, "</>"); or a stretch that the scan was told to pass over
 *	(UNIT_SKIPPED). Pieces lie side by side; each ends where the next one
 *	starts, and a last piece of kind UNIT_END marks the end of the text.
 */
enum UnitKind : uint8_t {
    UNIT_TEXT, UNIT_START, UNIT_ENDTAG, UNIT_COMMENT, UNIT_DECL, UNIT_RAW,
    UNIT_DROPPED, UNIT_SKIPPED, UNIT_END
};

enum UnitFlag : uint8_t {
    UF_SELF_CLOSING = 1u << 0,	/* A start tag ending in "/>". */
    UF_EXCLUDED = 1u << 1,	/* Inside select, svg, math, template, or an
				 * ins or del of the page's own. */
    UF_WORDS = 1u << 2,		/* Text with a byte that is not whitespace. */
    UF_OK_BEFORE = 1u << 3,	/* A del may stand just before the piece. */
    UF_OK_INSIDE = 1u << 4,	/* A del may stand inside the text, at a
				 * token boundary. */
    UF_DOCTYPE = 1u << 5,	/* A declaration that is a doctype. */
    UF_CLOSES_REGION = 1u << 6,	/* The end tag of an excluded region. */
    UF_CLEAN_BEFORE = 1u << 7	/* Just before the piece, the tokenizer
				 * reads text outside excluded regions: a
				 * del there is read as one. */
};

struct HtmlUnit {
    uint32_t start;		/* Offset of the first byte in the text. */
    UnitKind kind;
    Element name;		/* Of a tag; EL_NONE otherwise. */
    uint8_t flags;		/* UnitFlag bits. */
    uint8_t nameHash;		/* Of a tag of an element not known by name
				 * (EL_OTHER), to tell such names apart. */
};

typedef std::pmr::vector<HtmlUnit> UnitList;

/*
 * A stretch [from, to) of a text that a scan may pass over when it comes
 * to from reading plain text outside excluded regions: it then goes on at
 * to in the same state. (The caller knows that the stretch ends so.)
 */
struct SkipRange {
    uint32_t from, to;
};

/* The whitespace of HTML's tokenizer: tab, line feed, form feed, carriage
 * return and space (not the vertical tab of the token rule). */
inline bool
IsHtmlSpace(
    unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

/* lexer.cpp */
void ScanHtml(const char *text, size_t length, const TokenList &tokens,
	const int *numbers, std::pmr::vector<uint32_t> *known,
	const std::pmr::vector<SkipRange> *skips, UnitList *units);

/* treemodel.cpp */
void FindMarkablePlaces(const char *text, UnitList *units);

#endif /* TAGDELTA_HTML_H */
