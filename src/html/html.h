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
 * The elements whose names matter to the marks (elements.def), after
 * EL_NONE (no element: not a tag) and EL_OTHER (a name not in the list).
 */
enum Element : uint8_t {
    EL_NONE, EL_OTHER,
#define ELEMENT(id, name, flags, look) EL_##id,
#include "elements.def"
#undef ELEMENT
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
    EF_IN_HEAD = 1u << 11,	/* May stand in a document's head. */
    EF_CLOSES_IN_SCOPE = 1u << 12,	/* Its end tag, when it is in scope,
				 * closes it with all that is open inside
				 * it, whose formatting elements then wait
				 * to be rebuilt. */
    EF_HIDDEN = 1u << 13	/* Not rendered (display: none by the
				 * browser's default stylesheet, or raw
				 * text that a browser with scripts shows
				 * nothing of): its content is not shown. */
};

Element ElementOf(const char *name, size_t length);
const char *ElementName(Element e);

/* The flags of each element, in the order of the enumeration. */
inline constexpr uint32_t kElementFlags[EL_COUNT] = {
    /* EL_NONE */ 0,
    /* EL_OTHER */ EF_INLINE,
#define ELEMENT(id, name, flags, look) flags,
#include "elements.def"
#undef ELEMENT
};

inline uint32_t
ElementFlags(
    Element element)
{
    return kElementFlags[element];
}

/*
 * What the words inside an element look like by the browser's default
 * stylesheet (the rendering section of HTML), one bit a look that a
 * mark of form names; a heading's bold comes with its level, which is
 * an aspect of its own (form.cpp).
 */
enum ElementLook : uint8_t {
    LOOK_NONE = 0,
    LOOK_BOLD = 1u << 0,
    LOOK_ITALIC = 1u << 1,
    LOOK_MONOSPACE = 1u << 2,
    LOOK_UNDERLINED = 1u << 3,
    LOOK_STRUCK = 1u << 4,
    LOOK_HIGHLIGHTED = 1u << 5,
    LOOK_SUBSCRIPT = 1u << 6,
    LOOK_SUPERSCRIPT = 1u << 7
};
constexpr int kLookCount = 8;

/* The look of each element, in the order of the enumeration. */
inline constexpr uint8_t kElementLooks[EL_COUNT] = {
    /* EL_NONE */ LOOK_NONE,
    /* EL_OTHER */ LOOK_NONE,
#define ELEMENT(id, name, flags, look) look,
#include "elements.def"
#undef ELEMENT
};

inline uint8_t
ElementLooks(
    Element element)
{
    return kElementLooks[element];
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
    UF_EXCLUDED = 1u << 1,	/* Inside select, svg, math or template. */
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

/*
 * The kind of token that ScanHtml reads byte by byte. A table of token
 * kinds filled with it makes the scan read the whole text so, which the
 * tests compare with the scan by tokens.
 */
constexpr uint32_t kTokenReadByBytes = 4;

/* lexer.cpp */
void ScanHtml(const char *text, size_t length, const TokenList &tokens,
	const int *numbers, std::pmr::vector<uint32_t> *tokenKinds,
	const std::pmr::vector<SkipRange> *skips, UnitList *units);

/*
 * Where a del goes that finds no place near its words: as near as it is
 * read as a del (a page with a body); at the end of the text, where the
 * browser opens the body (a page of head only, whose end is clean); or
 * nowhere, left out (a frameset page, or a page of head only that ends
 * inside something), since every place would change the page's tree.
 */
enum DelFallback { FALLBACK_NEAR, FALLBACK_END, FALLBACK_NONE };

/*
 * TokenOffset --
 *
 *	Offset of the first byte of token k of a list, or of the end of its
 *	text when k is past the last token: where an edit operation's range
 *	starts or ends in the text.
 */
inline uint32_t
TokenOffset(
    const TokenList &tokens,
    const char *text,
    size_t textLength,
    int k)
{
    if (k < static_cast<int>(tokens.size())) {
	return static_cast<uint32_t>(tokens[k].bytes - text);
    }
    return static_cast<uint32_t>(textLength);
}

/*
 * The kind of removed block that may stand just before a piece of the new
 * text (removedblocks.cpp): none; blocks of flow content (paragraphs,
 * headings, sections...) in a del; list items; table rows; terms and
 * definitions of a dl.
 */
enum BlockPlace : uint8_t {
    PLACE_NONE, PLACE_FLOW, PLACE_LIST, PLACE_ROWS, PLACE_DL
};

/* references.cpp */
size_t ReadReference(const char *at, const char *end, uint32_t *codePoint);

/* treemodel.cpp */
DelFallback FindMarkablePlaces(const char *text, UnitList *units,
	std::pmr::vector<uint8_t> *blockPlaces = nullptr,
	size_t *bodyBegins = nullptr);
bool IsDocument(const UnitList &units);

/* A change of form: bytes [open, close) of the new text, in the equal
 * edit operation op, with its title, titleLength bytes from title in the
 * titles of the run (form.cpp). The mark of a changed svg or math element
 * (embed, embeds.cpp) names the first changed operation inside it, and
 * stands beside that operation's own marks. */
struct FormChange {
    uint32_t open, close;
    uint32_t op;
    uint32_t title, titleLength;
    bool embed = false;
};

/* form.cpp */
bool SafeHref(const char *href, uint32_t length);
bool FindAttribute(const char *at, const char *end, const char *name,
	const char **value, uint32_t *length);
void FindFormChanges(const Diff &diff, const UnitList &aunits,
	const UnitList &bunits, const std::pmr::vector<uint32_t> &embeds,
	std::pmr::vector<FormChange> *marks, std::pmr::vector<char> *titles);

/* embeds.cpp */
void WholePictures(const Diff &diff, const UnitList &bunits,
	std::pmr::vector<Opcode> *ops, std::pmr::vector<uint32_t> *embeds);
void FindEmbedChanges(const Diff &diff, const UnitList &bunits,
	const std::pmr::vector<uint32_t> &embeds,
	std::pmr::vector<FormChange> *marks, std::pmr::vector<char> *titles);

/* The marks that markup writes for one edit operation, a bit each. */
enum OperationMark : uint8_t {
    MARKED_INS = 1u << 0,	/* An ins, of words or images. */
    MARKED_DEL = 1u << 1,	/* A del, of words or images, or blocks. */
    MARKED_FORM = 1u << 2	/* A mark of form: an image whose text alone
				 * changed, a changed svg or math. */
};

/* markup.cpp */
DelFallback ScanTexts(const Diff &diff, std::pmr::vector<Opcode> *opcodes,
	std::pmr::vector<uint32_t> *embeds, std::pmr::memory_resource *arena,
	std::pmr::memory_resource *tables, UnitList *aunits,
	UnitList *bunits, std::pmr::vector<uint8_t> *blockPlaces = nullptr);
bool MayWriteBlocks(const Diff &diff, int changesOnly);
void ListMarkedOperations(const Diff &diff, const UnitList &aunits,
	const UnitList &bunits, DelFallback fallback,
	std::pmr::vector<uint8_t> *blockPlaces,
	const std::pmr::vector<FormChange> &forms,
	std::pmr::vector<uint8_t> *marked);

/* Bytes of the result, written as they are. */
struct Piece {
    const char *bytes;
    uint32_t length;
};

/* landmarks.cpp */
int ScanTextArgument(Tcl_Interp *interp, Tcl_Obj *s, Workspace *workspace,
	const char **text, size_t *length, UnitList *units);

/* plainurl.cpp */
bool IsPlainUrl(const char *href, uint32_t length);

/* attrvalue.cpp */
const Piece *AttributeEscape(const char *value, uint32_t length, uint32_t k);
void AddAttributeValue(const char *value, uint32_t length,
	std::pmr::vector<Piece> *pieces);

/*
 * A removed run that may be written as blocks: the bytes [afrom, ato) of
 * the old text, removed before byte bfrom of the new one, whose del may
 * move, across bytes that both texts share, to a place in [bmin, bmax].
 */
struct RemovedRun {
    uint32_t afrom, ato;
    uint32_t bfrom;
    uint32_t bmin, bmax;
};

/* The end of the class attribute of every mark that a removed block
 * writes: markup finds its marks by it, to number them. */
extern const char kBlockMarkClassEnd[];

/* What the removed blocks are written from. */
struct BlockTexts {
    const char *atext, *btext;
    uint32_t alength, blength;
    const UnitList *aunits, *bunits;
    const std::pmr::vector<uint8_t> *places;	/* Of bunits. */
    const char *prefix;		/* Of the class names of the marks. */
    uint32_t prefixLength;
};

/* removedblocks.cpp */
bool AddRemovedBlocks(const BlockTexts &texts, const RemovedRun &run,
	std::pmr::vector<Piece> *pieces, uint32_t *at);

/*
 * The changes-only result of markup as a summary (summary.cpp): each mark
 * stands for the bytes [from, to) of the new text (from == to for a del),
 * in the order of the full result; kind and index are the writer's own,
 * passed back to it to write the mark.
 */
struct SummaryMark {
    uint32_t from, to;
    uint32_t kind, index;
};

/* One block of the summary: the new text's bytes [from, to) with the
 * marks [firstMark, endMark), the inline elements open at its start
 * [firstOpen, endOpen) of Summary::open, bottom first, and the element
 * its words stand in (EL_NONE for none, or the body). */
struct SummaryBlock {
    uint32_t from, to;
    uint32_t firstMark, endMark;
    uint32_t firstOpen, endOpen;
    Element kind;
    bool gapBefore;		/* Unchanged words are left out before it. */
};

/* An inline element open where a block starts: its start tag is bytes
 * [tag, tagEnd) of the new text. */
struct SummaryOpen {
    Element element;
    uint32_t tag, tagEnd;
};

struct Summary {
    explicit Summary(std::pmr::memory_resource *r)
	: marks(r), blocks(r), open(r) {}

    const char *text = nullptr;		/* The new text, */
    const UnitList *units = nullptr;	/* and its pieces. */
    const char *prefix = nullptr;	/* Of the class names. */
    uint32_t prefixLength = 0;
    std::pmr::vector<SummaryMark> marks;	/* Filled by the caller. */
    std::pmr::vector<SummaryBlock> blocks;
    std::pmr::vector<SummaryOpen> open;
    bool gapAfter = false;	/* Unchanged words are left out at the end. */
};

typedef void (SummaryMarkProc)(Output *out, const void *clientData,
	uint32_t kind, uint32_t index);

/* summary.cpp */
void PlanSummary(const char *text, const UnitList &units, int context,
	std::pmr::memory_resource *arena, Summary *summary);
void WriteSummary(Output *out, const Summary &summary,
	SummaryMarkProc *putMark, const void *clientData);

#endif /* TAGDELTA_HTML_H */
