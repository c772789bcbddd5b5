/*
 * textview.cpp --
 *
 *	"tagdelta text": the visible text of a page that markup has marked,
 *	as a terminal shows it, with the marks as brackets: removed words
 *	"[-...-]", added words "{+...+}", words changed in form "{~...~}"
 *	(or any six strings the caller gives, such as a terminal's colours).
 *
 *	The text is read piece by piece as the browser's tokenizer cuts it
 *	(lexer.cpp), and what is shown follows the element list
 *	(elements.def): an element that is not inline starts and ends a line,
 *	so that each block is a line; br breaks the line; pre and listing
 *	keep their spaces and line breaks; the raw text of a hidden element
 *	(script, style, title...) and the content of the other hidden ones
 *	and of excluded regions (template, select, svg, math) are not shown;
 *	the raw text of textarea, xmp and plaintext is. Elsewhere runs of
 *	whitespace are one space, none at the start or end of a line; a
 *	no-break space is a space too, as markup's words take it. A list
 *	item starts a line with "- " (in ol its number, "1. "), two spaces
 *	more for each list it is nested in; cells of a table row are parted
 *	by " | "; an image shows its alt text, or "(image)" when it has no
 *	alt attribute. Character references are decoded (references.cpp).
 *
 *	The marks are markup's: ins, del and span elements of the classes
 *	PREFIX-ins, PREFIX-del and PREFIX-form. Everything inside a del is
 *	removed (a removed block is a del, or a list item, row or term that
 *	holds one). A mark never spans a line: it is closed at the end of a
 *	line and opened again on the next. Whitespace at the edges of a mark
 *	is written outside it ("Due in [-March-] {+May+}."). The summary of
 *	markup -changesonly reads the same way: each change block (a div of
 *	class PREFIX-change) is a line of its own, each gap (PREFIX-gap) a
 *	line "...", and two change blocks that follow one another are parted
 *	by an empty line.
 *
 *	Control characters of the text (C0 but tab and line feed, DEL and
 *	C1), as bytes or as references, are never written: the text cannot
 *	start a terminal's escape sequence of its own. One pass over the pieces,
 *	made twice (the result counted, then written: output.cpp), and
 *	bounded work at each: linear in the text.
 */

#include "html.h"

#include <algorithm>
#include <cstdio>

namespace {

/* What a character is shown as: a mark's kind, or none. */
enum MarkKind : uint8_t {
    MK_NONE, MK_DEL, MK_INS, MK_FORM
};

/* The elements whose start and end tags are counted to know the marks
 * and the summary's blocks, an index each into TextView::open. */
enum Counted { CT_DEL, CT_INS, CT_SPAN, CT_DIV, CT_COUNT };

/* The lists open, innermost last. */
struct ListLevel {
    bool ordered;
    long long number;		/* Of the next item of an ol. */
};

/* The state of a view while it is written. */
struct TextView {
    explicit TextView(std::pmr::memory_resource *r)
	: open{std::pmr::vector<uint8_t>(r), std::pmr::vector<uint8_t>(r),
		std::pmr::vector<uint8_t>(r), std::pmr::vector<uint8_t>(r)},
	  lists(r)
    {
    }

    /* What is open, by the tags read so far. */
    std::pmr::vector<uint8_t> open[CT_COUNT];	/* MarkKind of each ins,
				 * del and span, and for each div whether it
				 * is a change block of the summary. */
    int marks[4] = {0, 0, 0, 0};	/* Open marks by MarkKind. */
    std::pmr::vector<ListLevel> lists;
    int preDepth = 0;		/* pre and listing open. */
    int hiddenDepth = 0;	/* Hidden elements open (not raw ones). */
    int cells = 0;		/* Cells begun in the current row. */

    Output *out = nullptr;
    const TextViewOptions *options = nullptr;

    /* The line being written. */
    MarkKind written = MK_NONE;	/* The mark open on the line. */
    bool lineHasText = false;
    bool space = false;		/* A space waits for the next character. */
    bool afterChange = false;	/* A change block has just ended. */
    char prefix[48];		/* Of a list item, written before its first
				 * character: at most 16 spaces and a
				 * number of 20 digits and a sign. */
    size_t prefixLength = 0;
};

/*
 *----------------------------------------------------------------------
 *
 * CloseMark, Open --
 *
 *	Closes the mark open on the line, if any; makes the kind the mark
 *	open on the line, with the space that waits before it.
 *
 *----------------------------------------------------------------------
 */

void
CloseMark(
    TextView *v)
{
    if (v->written != MK_NONE) {
	const int k = 2 * (v->written - 1) + 1;
	Put(v->out, v->options->marks[k], v->options->markLengths[k]);
	v->written = MK_NONE;
    }
}

void
Open(
    TextView *v,
    MarkKind kind)
{
    if (!v->lineHasText) {
	Put(v->out, v->prefix, v->prefixLength);
	v->prefixLength = 0;
	v->space = false;
    }
    if (kind != v->written) {
	CloseMark(v);
	if (v->space) {
	    Put(v->out, " ", 1);
	    v->space = false;
	}
	if (kind != MK_NONE) {
	    const int k = 2 * (kind - 1);
	    Put(v->out, v->options->marks[k], v->options->markLengths[k]);
	}
	v->written = kind;
    } else if (v->space) {
	Put(v->out, " ", 1);
	v->space = false;
    }
    v->lineHasText = true;
    v->afterChange = false;
}

/* The kind of the characters read now. */
inline MarkKind
Kind(
    const TextView *v)
{
    return v->marks[MK_DEL] > 0 ? MK_DEL : v->marks[MK_INS] > 0 ? MK_INS
	    : v->marks[MK_FORM] > 0 ? MK_FORM : MK_NONE;
}

/* Writes bytes that show, n of them, in the current kind. */
inline void
Show(
    TextView *v,
    const char *bytes,
    size_t n)
{
    Open(v, Kind(v));
    Put(v->out, bytes, n);
}

/*
 *----------------------------------------------------------------------
 *
 * EndLine --
 *
 *	Ends the line: always for a hard break (br, a line break of pre),
 *	which may leave an empty line; for the edge of a block only when the
 *	line holds text.
 *
 *----------------------------------------------------------------------
 */

void
EndLine(
    TextView *v,
    bool hard)
{
    if (!v->lineHasText && !hard) {
	return;
    }
    CloseMark(v);
    Put(v->out, "\n", 1);
    v->lineHasText = false;
    v->space = false;
    v->prefixLength = 0;
}

/* Writes the character as UTF-8, in the form that Tcl's strings hold it
 * (Tcl 8 holds a character beyond U+FFFF as two of a surrogate pair). */
void
ShowCodePoint(
    TextView *v,
    uint32_t c)
{
    char bytes[8];
    size_t n;
#if TCL_MAJOR_VERSION < 9
    if (c > 0xFFFF) {
	c -= 0x10000;
	const uint32_t high = 0xD800 + (c >> 10), low = 0xDC00 + (c & 0x3FF);
	for (uint32_t half : {high, low}) {
	    bytes[0] = static_cast<char>(0xE0 | (half >> 12));
	    bytes[1] = static_cast<char>(0x80 | ((half >> 6) & 0x3F));
	    bytes[2] = static_cast<char>(0x80 | (half & 0x3F));
	    Show(v, bytes, 3);
	}
	return;
    }
#endif
    if (c < 0x80) {
	bytes[0] = static_cast<char>(c);
	n = 1;
    } else if (c < 0x800) {
	bytes[0] = static_cast<char>(0xC0 | (c >> 6));
	bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
	n = 2;
    } else if (c < 0x10000) {
	bytes[0] = static_cast<char>(0xE0 | (c >> 12));
	bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
	bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
	n = 3;
    } else {
	bytes[0] = static_cast<char>(0xF0 | (c >> 18));
	bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
	bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
	bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
	n = 4;
    }
    Show(v, bytes, n);
}

/* A whitespace character c (tab, line feed, form feed, carriage return,
 * space; a no-break space as a space): in pre a line break, a tab or a
 * space; elsewhere a space that waits for the next character. */
void
Whitespace(
    TextView *v,
    char c,
    bool pre)
{
    if (!pre) {
	v->space = v->lineHasText;
    } else if (c == '\n' || c == '\r') {
	EndLine(v, true);
    } else {
	Show(v, c == '\t' ? "\t" : " ", 1);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ShowText --
 *
 *	Writes the characters of the bytes [at, end) of the text: with
 *	references decoded when decode is set, whitespace kept when pre is
 *	set and made one space otherwise, control characters left out.
 *	lineStart is set after the start tag of pre, listing or textarea,
 *	whose first line feed the parser drops.
 *
 *----------------------------------------------------------------------
 */

void
ShowText(
    TextView *v,
    const char *at,
    const char *end,
    bool decode,
    bool pre,
    bool lineStart)
{
    if (lineStart && at < end && *at == '\r') {
	++at;
	if (at < end && *at == '\n') {
	    ++at;
	}
    } else if (lineStart && at < end && *at == '\n') {
	++at;
    }
    while (at < end) {
	const unsigned char c = static_cast<unsigned char>(*at);
	if (c == '&' && decode) {
	    uint32_t codePoint;
	    const size_t taken = ReadReference(at, end, &codePoint);
	    if (taken > 0) {
		at += taken;
		if (codePoint == 0xA0 || (codePoint < 0x80
			&& IsHtmlSpace(static_cast<unsigned char>(codePoint)))) {
		    Whitespace(v, static_cast<char>(codePoint), pre);
		} else if (codePoint >= 0x20
			&& (codePoint < 0x7F || codePoint > 0x9F)) {
		    ShowCodePoint(v, codePoint);
		}
		continue;
	    }
	}
	if (IsHtmlSpace(c)) {
	    Whitespace(v, static_cast<char>(c), pre);
	    /* CR LF is one line break, as the parser reads it. */
	    at += (c == '\r' && at + 1 < end && at[1] == '\n') ? 2 : 1;
	    continue;
	}
	if (c == 0xC2 && at + 1 < end
		&& static_cast<unsigned char>(at[1]) == 0xA0) {
	    Whitespace(v, ' ', pre);	/* A no-break space. */
	    at += 2;
	    continue;
	}
	if (c < 0x20 || c == 0x7F) {
	    ++at;		/* A control character. */
	    continue;
	}
	if ((c == 0xC0 && at + 1 < end
		&& static_cast<unsigned char>(at[1]) == 0x80)
		|| (c == 0xC2 && at + 1 < end
		&& static_cast<unsigned char>(at[1]) <= 0x9F)) {
	    at += 2;		/* NUL, as Tcl's strings hold it, or a C1
				 * control character. */
	    continue;
	}
	/* A whole character: its lead byte and its continuation bytes. */
	const char *next = at + 1;
	while (next < end && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) {
	    ++next;
	}
	Show(v, at, static_cast<size_t>(next - at));
	at = next;
    }
}

/* Is the class attribute of the start tag [at, end) exactly PREFIX-suffix,
 * or (with first set) that name followed by other classes? */
bool
HasClass(
    const TextView *v,
    const char *at,
    const char *end,
    const char *suffix,
    bool first = false)
{
    const char *value;
    uint32_t length;
    if (!FindAttribute(at, end, "class", &value, &length)) {
	return false;
    }
    const size_t p = static_cast<size_t>(v->options->prefixLength);
    const size_t s = std::strlen(suffix);
    if (length < p + s || std::memcmp(value, v->options->classPrefix, p) != 0
	    || std::memcmp(value + p, suffix, s) != 0) {
	return false;
    }
    return length == p + s
	    || (first && IsHtmlSpace(static_cast<unsigned char>(value[p + s])));
}

/*
 *----------------------------------------------------------------------
 *
 * ListItem --
 *
 *	Starts the line of a list item, its prefix waiting for its first
 *	character: "- ", or in an ol its number; a removed item ("- ") takes
 *	no number.
 *
 *----------------------------------------------------------------------
 */

void
ListItem(
    TextView *v,
    bool removed)
{
    EndLine(v, false);
    const size_t depth = v->lists.size();
    const size_t indent = std::min<size_t>(depth > 0 ? depth - 1 : 0, 8) * 2;
    std::memset(v->prefix, ' ', indent);
    if (depth > 0 && v->lists.back().ordered && !removed) {
	const int n = std::snprintf(v->prefix + indent,
		sizeof(v->prefix) - indent, "%lld. ", v->lists.back().number);
	v->prefixLength = indent + std::min<size_t>(n > 0 ? n : 0,
		sizeof(v->prefix) - indent - 1);
	++v->lists.back().number;
    } else {
	std::memcpy(v->prefix + indent, "- ", 2);
	v->prefixLength = indent + 2;
    }
}

/* The number of the first item of an ol: its start attribute, when that
 * is an integer, else 1. */
long long
FirstNumber(
    const char *at,
    const char *end)
{
    const char *value;
    uint32_t length;
    if (!FindAttribute(at, end, "start", &value, &length)) {
	return 1;
    }
    const char *p = value, *stop = value + length;
    while (p < stop && IsHtmlSpace(static_cast<unsigned char>(*p))) {
	++p;
    }
    const bool negative = p < stop && *p == '-';
    p += (p < stop && (*p == '-' || *p == '+')) ? 1 : 0;
    if (p == stop || *p < '0' || *p > '9') {
	return 1;
    }
    long long number = 0;
    for (; p < stop && *p >= '0' && *p <= '9'; ++p) {
	number = std::min<long long>(number * 10 + (*p - '0'), INT_MAX);
    }
    return negative ? -number : number;
}

/*
 * Does the element hide what lies between its start and end tags? A
 * hidden element does, but for those whose content is one piece, raw
 * text or an excluded region (script, template...), which WriteView
 * passes over, the void ones, and head, whose end tag may be left out
 * but all of whose content is hidden or void.
 */
inline bool
HidesContent(
    Element e)
{
    const uint32_t flags = ElementFlags(e);
    return (flags & EF_HIDDEN) && !(flags & (EF_RAW | EF_VOID | EF_EXCLUDED))
	    && e != EL_HEAD;
}

/*
 *----------------------------------------------------------------------
 *
 * StartTag, EndTag --
 *
 *	What a start or an end tag of the element does to the view. The
 *	start tag is the bytes [at, end) of the text.
 *
 *----------------------------------------------------------------------
 */

void
StartTag(
    TextView *v,
    Element e,
    const char *at,
    const char *end)
{
    const uint32_t flags = ElementFlags(e);
    if (HidesContent(e)) {
	++v->hiddenDepth;
	return;
    }
    if (v->hiddenDepth > 0 || (flags & EF_RAW)) {
	/* Raw text is the next piece, which WriteView shows or not. */
	if ((flags & EF_RAW) && !(flags & (EF_HIDDEN | EF_INLINE))
		&& v->hiddenDepth == 0) {
	    EndLine(v, false);
	}
	return;
    }
    switch (e) {
    case EL_DEL:
    case EL_INS:
    case EL_SPAN: {
	const Counted c = (e == EL_DEL) ? CT_DEL : (e == EL_INS) ? CT_INS
		: CT_SPAN;
	const char *suffix = (e == EL_DEL) ? "-del" : (e == EL_INS) ? "-ins"
		: "-form";
	const MarkKind kind = !HasClass(v, at, end, suffix) ? MK_NONE
		: (e == EL_DEL) ? MK_DEL : (e == EL_INS) ? MK_INS : MK_FORM;
	v->open[c].push_back(kind);
	++v->marks[kind];
	return;
    }
    case EL_BR:
	EndLine(v, true);
	return;
    case EL_IMG: {
	const char *alt;
	uint32_t length;
	if (!FindAttribute(at, end, "alt", &alt, &length)) {
	    Show(v, "(image)", 7);
	} else {
	    ShowText(v, alt, alt + length, true, false, false);
	}
	return;
    }
    case EL_UL:
    case EL_OL:
    case EL_DIR:
    case EL_MENU:
	EndLine(v, false);
	v->lists.push_back({e == EL_OL, e == EL_OL ? FirstNumber(at, end) : 1});
	return;
    case EL_LI:
	ListItem(v, HasClass(v, at, end, "-del"));
	return;
    case EL_TR:
	EndLine(v, false);
	v->cells = 0;
	return;
    case EL_TD:
    case EL_TH:
	if (v->cells++ > 0) {
	    v->space = false;
	    Open(v, MK_NONE);
	    Put(v->out, " |", 2);
	    v->space = true;
	}
	return;
    case EL_DIV: {
	const bool change = HasClass(v, at, end, "-change", true);
	v->open[CT_DIV].push_back(change);
	EndLine(v, false);
	if (change && v->afterChange) {
	    Put(v->out, "\n", 1);
	}
	v->afterChange = false;
	return;
    }
    case EL_PRE:
    case EL_LISTING:
	EndLine(v, false);
	++v->preDepth;
	return;
    default:
	break;
    }
    if (!(flags & (EF_INLINE | EF_HIDDEN))) {
	EndLine(v, false);
    }
}

void
EndTag(
    TextView *v,
    Element e)
{
    const uint32_t flags = ElementFlags(e);
    if (v->hiddenDepth > 0) {
	v->hiddenDepth -= HidesContent(e) ? 1 : 0;
	return;
    }
    switch (e) {
    case EL_DEL:
    case EL_INS:
    case EL_SPAN: {
	const Counted c = (e == EL_DEL) ? CT_DEL : (e == EL_INS) ? CT_INS
		: CT_SPAN;
	if (!v->open[c].empty()) {
	    --v->marks[v->open[c].back()];
	    v->open[c].pop_back();
	}
	return;
    }
    case EL_BR:
	EndLine(v, true);	/* "</br>" is a br. */
	return;
    case EL_UL:
    case EL_OL:
    case EL_DIR:
    case EL_MENU:
	EndLine(v, false);
	if (!v->lists.empty()) {
	    v->lists.pop_back();
	}
	return;
    case EL_TD:
    case EL_TH:
	return;
    case EL_DIV: {
	const bool change = !v->open[CT_DIV].empty() && v->open[CT_DIV].back();
	if (!v->open[CT_DIV].empty()) {
	    v->open[CT_DIV].pop_back();
	}
	EndLine(v, false);
	v->afterChange = change;
	return;
    }
    case EL_PRE:
    case EL_LISTING:
	EndLine(v, false);
	v->preDepth -= v->preDepth > 0 ? 1 : 0;
	return;
    default:
	break;
    }
    if (!(flags & EF_INLINE) && !(flags & EF_HIDDEN)) {
	EndLine(v, false);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WriteView --
 *
 *	Writes the view of the text: the WriteProc of the result.
 *
 *----------------------------------------------------------------------
 */

struct ViewInput {
    const char *text;
    const UnitList *units;
    const TextViewOptions *options;
    std::pmr::memory_resource *memory;
};

void
WriteView(
    Output *out,
    const void *clientData)
{
    const ViewInput *in = static_cast<const ViewInput *>(clientData);
    const UnitList &units = *in->units;
    const char *text = in->text;
    TextView v(in->memory);
    v.out = out;
    v.options = in->options;
    Element rawOwner = EL_NONE;	/* Of the raw text that comes next. */
    bool afterStart = false;	/* The piece follows a start tag. */
    for (size_t k = 0; k + 1 < units.size(); ++k) {
	const HtmlUnit &u = units[k];
	const char *at = text + u.start;
	const char *end = text + units[k + 1].start;
	const bool follows = afterStart;
	afterStart = false;
	if (u.flags & UF_EXCLUDED) {
	    continue;
	}
	switch (u.kind) {
	case UNIT_TEXT:
	    if (v.hiddenDepth == 0) {
		ShowText(&v, at, end, true, v.preDepth > 0, follows);
	    }
	    break;
	case UNIT_RAW: {
	    const uint32_t flags = ElementFlags(rawOwner);
	    if (v.hiddenDepth == 0 && !(flags & EF_HIDDEN)) {
		/* textarea's text holds references; xmp's and
		 * plaintext's do not. */
		ShowText(&v, at, end, rawOwner == EL_TEXTAREA, true,
			rawOwner == EL_TEXTAREA);
	    }
	    break;
	}
	case UNIT_START:
	    rawOwner = u.name;
	    StartTag(&v, u.name, at, end);
	    afterStart = u.name == EL_PRE || u.name == EL_LISTING;
	    break;
	case UNIT_ENDTAG:
	    EndTag(&v, u.name);
	    break;
	default:
	    break;		/* Comments, declarations, dropped bytes. */
	}
    }
    EndLine(&v, false);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * HtmlTextView --
 *
 *	The text view of the text s, as described at the top of this file.
 *
 * Results:
 *	TCL_OK with the view as the interpreter result; TCL_ERROR with the
 *	error code {TAGDELTA LIMIT s} for a text longer than the offsets of
 *	the HTML reader reach, or {TAGDELTA LIMIT result} for a view longer
 *	than a value holds.
 *
 *----------------------------------------------------------------------
 */

int
HtmlTextView(
    TagDeltaInfo *info,
    Tcl_Obj *s,
    const TextViewOptions &options)
{
    Workspace workspace(WorkspaceHint(0));
    UnitList units(workspace.tables);
    const char *text;
    size_t length;
    if (ScanTextArgument(info->interp, s, &workspace, &text, &length,
	    &units) != TCL_OK) {
	return TCL_ERROR;
    }
    const ViewInput in = {text, &units, &options, workspace.tables};
    return SetWrittenResult(info->interp, WriteView, &in,
	    "text view is too large");
}
