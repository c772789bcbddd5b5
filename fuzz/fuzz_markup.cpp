/*
 * fuzz_markup.cpp --
 *
 *	"tagdelta markup" in both modes, judged by a small HTML lexer and
 *	checks of this file's own, written from what a marked-up result must
 *	keep and sharing no code with the extension. The input is split at
 *	its first 0xFF byte into the old and the new text (no 0xFF: both
 *	texts are the input).
 *
 *	A text with a raw NUL byte must be refused in both modes. Otherwise
 *	the command must succeed, and:
 *
 *	The marks are the start tags <ins class="tagdelta-ins"> and <del
 *	class="tagdelta-del">, written as exactly those bytes, each with the
 *	first end tag of its element after it; the page's own ins and del
 *	are elements like any other. A removed block, <li class=
 *	"tagdelta-del"> (or tr, dt, dd, div) up to the end tag that closes it,
 *	holds del marks; it is a removed element as a del mark is.
 *
 *	- balanced marks, in both modes: every mark is closed by its own end
 *	  tag with no ins or del tag between, and what lies between them is
 *	  balanced: every element
 *	  opened inside that is neither void nor written "/>" is closed
 *	  inside, properly nested, and nothing opened outside is closed
 *	  inside;
 *	- the changes-only result is one balanced fragment as a whole.
 *
 *	Unless a text holds "tagdelta-" (and so perhaps the very bytes of a
 *	mark), also balanced marks in the full result, and:
 *
 *	- the new text survives: the full result without each removed block
 *	  and each del mark up to the first end tag of del after it, and
 *	  without the start tag of every ins mark and the first end tag of
 *	  ins after it, and without those of every mark of form (<span
 *	  class="tagdelta-form" title="...">, up to the first end tag of
 *	  span after it), is the new text (the end tags as this file's lexer
 *	  reads them: not inside an attribute value or raw text);
 *	- the old words survive: the full result without each ins mark up to
 *	  the first end tag of ins after it holds the word bytes of the
 *	  old text, in order (whitespace dropped on both sides). This holds
 *	  where the unchanged tokens are read alike in both texts; an edit
 *	  that makes unchanged text part of a tag, a comment or a script (or
 *	  the other way round) takes words out of view, or brings them in,
 *	  without any mark, since the marks hold what the alignment marks;
 *	- the marked words, in both modes: the word bytes inside the ins
 *	  marks, whitespace dropped, are those of the new text's units that
 *	  the insert and replace opcodes of "tagdelta alignment" add, and
 *	  those inside the del marks those of the old text's units that the
 *	  delete and replace opcodes remove;
 *	- stats counts the marks: "tagdelta stats" counts words added if and
 *	  only if the ins marks of the full result hold word bytes, words
 *	  removed if and only if its del marks do, and a change if there is
 *	  an ins or del mark, and none if there is no mark at all.
 *	- the changes numbered: "markup -numberchanges" is the full result
 *	  but for the numbers of the changes on its marks, which are 1 to
 *	  the changes that stats counts, each used.
 *	- the old side: "markup -side old" without its ins marks and their
 *	  words, and with its del marks unwrapped, is the old text.
 *
 *	The lexer: text up to "<"; "<!--" a comment up to the first "-->"
 *	or "--!>" ("<!-->" and "<!--->" are whole comments); other "<!" and
 *	"<?" a declaration up to the next ">"; "</>" nothing; "</" and a
 *	letter an end tag, "<" and a letter a start tag, each with its name
 *	(lower-cased) and attributes, quoted values able to hold ">", ending
 *	at the first ">" outside them, "/>" making a start tag self-closing;
 *	a tag cut off by the end is neither tag nor text; "</" and anything
 *	else a declaration; any other "<" text. The content of script,
 *	style, xmp, iframe, noembed, noframes, noscript, title and textarea
 *	is raw text up to the first "</NAME" (any case) followed by
 *	whitespace, "/" or ">", and after <plaintext> everything is. The
 *	content of select, svg, math and template, nested ones of the same
 *	name counted, holds no words ("<svg/>" and "<math/>" are empty).
 *	Word bytes are the text bytes outside all of these.
 *
 *	Whitespace, where words are compared, is that of a reader: the six
 *	whitespace bytes and a no-break space, the character U+00A0 or a
 *	reference to it ("&nbsp", "&#160", "&#xA0", hex digits in any case
 *	and leading zeros, each with its ";" or without).
 */

#include "harness.h"
#include "html/html.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

using fuzz::Fail;
using fuzz::Quote;

namespace {

enum class Kind {
    Text,	/* word bytes */
    XText,	/* text inside select, svg, math or template */
    Start,	/* start tag */
    End,	/* end tag */
    Comment,
    Decl,	/* declaration, processing instruction, bogus comment */
    Raw,	/* content of a raw-text element */
    None	/* "</>", a tag cut off by the end of the text */
};

struct Item {
    Kind kind;
    size_t from;		/* first byte */
    size_t to;			/* one past the last byte */
    std::string name;		/* tags: the lower-case name */
    bool selfClosing;		/* start tags: written with "/>" */
};

bool
IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* The separators inside a tag: tab, line feed, form feed, CR, space. */
bool
IsTagSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char
Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/* Does the library's element list (elements.def) give the element of
 * this lower-case name the flag? */
bool
HasFlag(const std::string &name, uint32_t flag)
{
    static const struct {
	const char *name;
	uint32_t flags;
    } kList[] = {
#define ELEMENT(id, name, flags, look) {name, flags},
#include "html/elements.def"
#undef ELEMENT
    };
    for (const auto &e : kList) {
	if (name == e.name) {
	    return (e.flags & flag) != 0;
	}
    }
    return false;
}

/* Has no end tag. */
bool
IsVoid(const std::string &name)
{
    return HasFlag(name, EF_VOID);
}

/* Holds raw text up to its own end tag (plaintext: to the end). */
bool
IsRawText(const std::string &name)
{
    return HasFlag(name, EF_RAW);
}

/* Holds no words. */
bool
IsExcluded(const std::string &name)
{
    return HasFlag(name, EF_EXCLUDED);
}

/* The start tags of the marks. */
const std::string kInsMark = "<ins class=\"tagdelta-ins\">";
const std::string kDelMark = "<del class=\"tagdelta-del\">";

/*
 * Reads the tag whose "<" is at p (a letter follows, or "/" and a
 * letter): its name and where it ends, one past its ">". Returns false
 * when the text ends inside the tag. The states are those of an HTML
 * tokenizer inside a tag.
 */
bool
ReadTag(
    const std::string &s,
    size_t p,
    std::string *name,
    size_t *end)
{
    const size_t n = s.size();
    size_t q = p + (s[p + 1] == '/' ? 2 : 1);
    name->clear();
    while (q < n && !IsTagSpace(s[q]) && s[q] != '/' && s[q] != '>') {
	*name += Lower(s[q++]);
    }
    enum { BeforeName, Name, AfterName, BeforeValue, Double, Single,
	Unquoted, AfterQuoted } state = BeforeName;
    while (q < n) {
	const char c = s[q];
	switch (state) {
	case BeforeName:
	    if (c == '>') {
		*end = q + 1;
		return true;
	    }
	    if (!IsTagSpace(c) && c != '/') {
		state = Name;	/* its first byte may be "=" */
	    }
	    ++q;
	    break;
	case Name:
	case AfterName:
	    if (c == '>') {
		*end = q + 1;
		return true;
	    }
	    state = IsTagSpace(c) ? AfterName : c == '/' ? BeforeName
		    : c == '=' ? BeforeValue : Name;
	    ++q;
	    break;
	case BeforeValue:
	    if (c == '>') {
		*end = q + 1;
		return true;
	    }
	    state = IsTagSpace(c) ? BeforeValue : c == '"' ? Double
		    : c == '\'' ? Single : Unquoted;
	    ++q;
	    break;
	case Double:
	case Single:
	    if (c == (state == Double ? '"' : '\'')) {
		state = AfterQuoted;
	    }
	    ++q;
	    break;
	case Unquoted:
	    if (c == '>') {
		*end = q + 1;
		return true;
	    }
	    if (IsTagSpace(c)) {
		state = BeforeName;
	    }
	    ++q;
	    break;
	case AfterQuoted:
	    if (c == '>') {
		*end = q + 1;
		return true;
	    }
	    if (IsTagSpace(c) || c == '/') {
		state = BeforeName;
		++q;
	    } else {
		state = BeforeName;	/* the byte starts the next name */
	    }
	    break;
	}
    }
    return false;
}

/* Where "</name" (any case) followed by a tag separator, "/" or ">" first
 * stands at or after p, or npos. */
size_t
FindRawEnd(
    const std::string &s,
    size_t p,
    const std::string &name)
{
    const size_t n = s.size();
    for (size_t k = s.find("</", p); k != std::string::npos;
	    k = s.find("</", k + 1)) {
	const size_t after = k + 2 + name.size();
	if (after >= n) {
	    return std::string::npos;
	}
	bool same = true;
	for (size_t i = 0; i < name.size() && same; ++i) {
	    same = Lower(s[k + 2 + i]) == name[i];
	}
	if (same && (IsTagSpace(s[after]) || s[after] == '/'
		|| s[after] == '>')) {
	    return k;
	}
    }
    return std::string::npos;
}

std::vector<Item>
Lex(const std::string &s)
{
    std::vector<Item> items;
    const size_t n = s.size();
    size_t textFrom = 0;
    size_t at = 0;
    std::string region;		/* the excluded element we are in */
    int depth = 0;
    auto flushText = [&](size_t upTo) {
	if (textFrom < upTo) {
	    items.push_back({region.empty() ? Kind::Text : Kind::XText,
		    textFrom, upTo, "", false});
	}
    };
    while (at < n) {
	const size_t lt = s.find('<', at);
	if (lt == std::string::npos) {
	    break;
	}
	const char next = lt + 1 < n ? s[lt + 1] : '\0';
	const char after = lt + 2 < n ? s[lt + 2] : '\0';
	Item item{Kind::None, lt, n, "", false};
	if (next == '!' && after == '-' && lt + 3 < n && s[lt + 3] == '-') {
	    item.kind = Kind::Comment;
	    if (lt + 4 < n && s[lt + 4] == '>') {
		item.to = lt + 5;
	    } else if (lt + 5 < n && s[lt + 4] == '-' && s[lt + 5] == '>') {
		item.to = lt + 6;
	    } else {
		const size_t a = s.find("-->", lt + 4);
		const size_t b = s.find("--!>", lt + 4);
		item.to = std::min(a == std::string::npos ? n : a + 3,
			b == std::string::npos ? n : b + 4);
	    }
	} else if (next == '!' || next == '?'
		|| (next == '/' && after != '>' && !IsLetter(after))) {
	    item.kind = Kind::Decl;
	    const size_t gt = s.find('>', lt + 2);
	    item.to = gt == std::string::npos ? n : gt + 1;
	} else if (next == '/' && after == '>') {
	    item.kind = Kind::None;
	    item.to = lt + 3;
	} else if (IsLetter(next) || next == '/') {
	    size_t end;
	    if (ReadTag(s, lt, &item.name, &end)) {
		item.kind = next == '/' ? Kind::End : Kind::Start;
		item.to = end;
		item.selfClosing = item.kind == Kind::Start && s[end - 2] == '/';
	    } else {
		item.name.clear();	/* cut off: neither tag nor text */
	    }
	} else {
	    at = lt + 1;	/* a "<" that is text */
	    continue;
	}
	flushText(lt);
	items.push_back(item);
	at = textFrom = item.to;

	if (item.kind == Kind::Start && IsExcluded(item.name)) {
	    const bool empty = item.selfClosing
		    && (item.name == "svg" || item.name == "math");
	    if (region.empty() && !empty) {
		region = item.name;
		depth = 1;
	    } else if (item.name == region && !empty) {
		++depth;
	    }
	} else if (item.kind == Kind::End && !region.empty()
		&& item.name == region && --depth == 0) {
	    region.clear();
	}
	if (item.kind == Kind::Start
		&& (IsRawText(item.name) || item.name == "plaintext")) {
	    size_t stop = item.name == "plaintext" ? std::string::npos
		    : FindRawEnd(s, item.to, item.name);
	    if (stop == std::string::npos) {
		stop = n;
	    }
	    if (item.to < stop) {
		items.push_back({Kind::Raw, item.to, stop, "", false});
	    }
	    at = textFrom = stop;
	}
    }
    flushText(n);
    return items;
}

/* Is the item an ins or del tag, of a mark or of the page? */
bool
IsInsOrDel(const Item &item)
{
    return (item.kind == Kind::Start || item.kind == Kind::End)
	    && (item.name == "ins" || item.name == "del");
}

/* Is the item of the result the start tag of a mark? */
bool
IsMarkStart(
    const std::string &result,
    const Item &item)
{
    if (item.kind != Kind::Start || !IsInsOrDel(item)) {
	return false;
    }
    const std::string &tag = item.name == "ins" ? kInsMark : kDelMark;
    return item.to - item.from == tag.size()
	    && result.compare(item.from, tag.size(), tag) == 0;
}

/*
 * Checks that items first..last-1 form a balanced fragment; on failure
 * describes the first fault in *why.
 */
bool
Balanced(
    const std::vector<Item> &items,
    size_t first,
    size_t last,
    std::string *why)
{
    std::vector<const Item *> open;
    for (size_t k = first; k < last; ++k) {
	const Item &item = items[k];
	if (item.kind == Kind::Start) {
	    if (!item.selfClosing && !IsVoid(item.name)) {
		open.push_back(&item);
	    }
	} else if (item.kind == Kind::End) {
	    if (open.empty()) {
		*why = "</" + item.name + "> at byte " + std::to_string(item.from)
			+ " closes an element opened outside";
		return false;
	    }
	    if (open.back()->name != item.name) {
		*why = "</" + item.name + "> at byte " + std::to_string(item.from)
			+ " does not close the <" + open.back()->name
			+ "> at byte " + std::to_string(open.back()->from);
		return false;
	    }
	    open.pop_back();
	}
    }
    if (!open.empty()) {
	*why = "<" + open.back()->name + "> at byte "
		+ std::to_string(open.back()->from) + " is not closed";
	return false;
    }
    return true;
}

void
CheckBalancedMarks(
    const std::string &result,
    const std::vector<Item> &items,
    const char *mode)
{
    bool open = false;
    size_t markAt = 0;
    for (size_t k = 0; k < items.size(); ++k) {
	const Item &item = items[k];
	if (!open) {
	    if (IsMarkStart(result, item)) {
		open = true;
		markAt = k;
	    }
	    continue;	/* The page's own ins and del are its business. */
	}
	if (!IsInsOrDel(item)) {
	    continue;
	}
	if (item.kind == Kind::Start) {
	    Fail("%s: <%s> at byte %zu opens inside the mark at byte %zu "
		    "of %s", mode, item.name.c_str(), item.from,
		    items[markAt].from, Quote(result).c_str());
	}
	if (item.name != items[markAt].name) {
	    Fail("%s: </%s> at byte %zu stands inside the mark at byte %zu "
		    "of %s", mode, item.name.c_str(), item.from,
		    items[markAt].from, Quote(result).c_str());
	}
	std::string why;
	if (!Balanced(items, markAt + 1, k, &why)) {
	    Fail("%s: the mark at byte %zu holds no balanced fragment: %s, "
		    "in %s", mode, items[markAt].from, why.c_str(),
		    Quote(result).c_str());
	}
	open = false;
    }
    if (open) {
	Fail("%s: the mark at byte %zu is never closed in %s", mode,
		items[markAt].from, Quote(result).c_str());
    }
}

/* The length of the no-break space that s holds at p (before end), or
 * 0 (see the top of this file). */
size_t
NoBreakSpace(
    const std::string &s,
    size_t p,
    size_t end)
{
    if (end - p >= 2 && s[p] == '\xC2' && s[p + 1] == '\xA0') {
	return 2;
    }
    size_t n = 0;
    if (end - p >= 5 && s.compare(p, 5, "&nbsp") == 0) {
	n = 5;
    } else if (end - p >= 3 && s[p] == '&' && s[p + 1] == '#') {
	size_t q = p + 2;
	const bool hex = (s[q] | 0x20) == 'x';
	q += hex;
	const size_t first = q;
	while (q < end && (std::isdigit(static_cast<unsigned char>(s[q]))
		|| (hex && std::isxdigit(static_cast<unsigned char>(s[q]))))) {
	    ++q;
	}
	if (q == first || std::strtoul(s.substr(first, q - first).c_str(),
		nullptr, hex ? 16 : 10) != 0xA0) {
	    return 0;
	}
	n = q - p;
    }
    if (n > 0 && p + n < end && s[p + n] == ';') {
	++n;
    }
    return n;
}

/* The length of the whitespace to a reader that s holds at p (before
 * end): a whitespace byte or a no-break space; 0 for none. */
size_t
SpaceAt(
    const std::string &s,
    size_t p,
    size_t end)
{
    return fuzz::IsWhitespace(static_cast<unsigned char>(s[p])) ? 1
	    : NoBreakSpace(s, p, end);
}

/* Appends the bytes of s[from, to) without its whitespace, a reader's
 * (SpaceAt) or with readerSpaces false the whitespace bytes only. */
void
AppendWords(
    const std::string &s,
    size_t from,
    size_t to,
    std::string *out,
    bool readerSpaces = true)
{
    for (size_t p = from; p < to;) {
	const size_t space = readerSpaces ? SpaceAt(s, p, to)
		: fuzz::IsWhitespace(static_cast<unsigned char>(s[p]));
	if (space > 0) {
	    p += space;
	} else {
	    *out += s[p++];
	}
    }
}

/* The word bytes of the text items of a lexed text, whitespace dropped
 * (AppendWords). */
std::string
WordBytes(
    const std::string &s,
    const std::vector<Item> &items,
    bool readerSpaces = true)
{
    std::string out;
    for (const Item &item : items) {
	if (item.kind == Kind::Text) {
	    AppendWords(s, item.from, item.to, &out, readerSpaces);
	}
    }
    return out;
}

/* Is the item the start tag written exactly as tag, or, with prefix
 * true, beginning with it? */
bool
IsTag(
    const std::string &s,
    const Item &item,
    const std::string &tag,
    bool prefix = false)
{
    const size_t length = item.to - item.from;
    return item.kind == Kind::Start && !tag.empty()
	    && (prefix ? length >= tag.size() : length == tag.size())
	    && s.compare(item.from, tag.size(), tag) == 0;
}

/*
 * The text without each span from the start tag open to the first end
 * tag of its element after it, and without every start tag dropOpen
 * (with prefix, every one that begins so) and the first end tag of its
 * element after it (with an empty dropOpen, nothing more); gap stands
 * where each span was. The end tags
 * are found by the lexer, so that one written inside an attribute value
 * or raw text does not count.
 */
std::string
Cut(
    const std::string &s,
    const std::string &open,
    const std::string &dropOpen,
    bool prefix = false,
    const std::string &gap = std::string())
{
    std::string out;
    size_t p = 0;
    const Item *inside = nullptr;
    bool whole = false;
    const std::vector<Item> items = Lex(s);
    for (const Item &item : items) {
	if (inside == nullptr) {
	    whole = IsTag(s, item, open);
	    if (whole || IsTag(s, item, dropOpen, prefix)) {
		out.append(s, p, item.from - p);
		p = whole ? item.from : item.to;
		inside = &item;
	    }
	} else if (item.kind == Kind::End && item.name == inside->name) {
	    if (!whole) {
		out.append(s, p, item.from - p);
	    } else {
		out += gap;
	    }
	    p = item.to;
	    inside = nullptr;
	}
    }
    if (inside == nullptr || !whole) {
	out.append(s, p, std::string::npos);
    }
    return out;
}

/*
 * The word bytes, whitespace dropped, that the opcodes call for in the
 * ins marks (*ins) and in the del marks (*del).
 */
void
ExpectedWords(
    const std::string &s1,
    const std::string &s2,
    std::string *ins,
    std::string *del,
    bool *readAlike)
{
    std::vector<std::string> a, b;
    std::vector<Tcl_Obj *> parts, ops;
    const fuzz::Outcome o = fuzz::Tagdelta({fuzz::Bytes("alignment"),
	    fuzz::Bytes(s1), fuzz::Bytes(s2)});
    if (o.code != TCL_OK || !fuzz::ElementObjs(o.result.get(), &parts)
	    || parts.size() != 3 || !fuzz::Elements(parts[0], &a)
	    || !fuzz::Elements(parts[1], &b)
	    || !fuzz::ElementObjs(parts[2], &ops)) {
	Fail("the alignment of %s and %s failed", Quote(s1).c_str(),
		Quote(s2).c_str());
    }

    /* Which bytes of each text are word bytes, and where tokens start. */
    auto wordMask = [](const std::string &s) {
	std::vector<bool> mask(s.size(), false);
	for (const Item &item : Lex(s)) {
	    if (item.kind == Kind::Text) {
		std::fill(mask.begin() + item.from, mask.begin() + item.to, true);
	    }
	}
	return mask;
    };
    auto starts = [](const std::vector<std::string> &tokens) {
	std::vector<size_t> at{0};
	for (const std::string &t : tokens) {
	    at.push_back(at.back() + t.size());
	}
	return at;
    };
    const std::vector<bool> maskA = wordMask(s1), maskB = wordMask(s2);
    const std::vector<size_t> startA = starts(a), startB = starts(b);
    /* A text of whitespace only has no units. */
    auto joins = [](const std::vector<size_t> &at, const std::string &s) {
	std::string words;
	AppendWords(s, 0, s.size(), &words);
	return at.back() == s.size() || (at.size() == 1 && words.empty());
    };
    if (!joins(startA, s1) || !joins(startB, s2)) {
	Fail("the units of %s or %s do not join back to it",
		Quote(s1).c_str(), Quote(s2).c_str());
    }
    /* The word bytes of s[from, to); a no-break space lies in one text
     * item, whole. */
    auto take = [](const std::string &s, const std::vector<bool> &mask,
	    size_t from, size_t to, std::string *out) {
	for (size_t p = from; p < to;) {
	    size_t stop = p;
	    while (stop < to && mask[stop] == mask[p]) {
		++stop;
	    }
	    if (mask[p]) {
		AppendWords(s, p, stop, out);
	    }
	    p = stop;
	}
    };

    ins->clear();
    del->clear();
    *readAlike = true;
    for (Tcl_Obj *op : ops) {
	const fuzz::Opcode o = fuzz::ReadOpcode(op, a.size(), b.size());
	const std::string &tag = o.tag;
	const int i1 = o.i1, i2 = o.i2, j1 = o.j1, j2 = o.j2;
	if (tag == "equal") {
	    /* Equal units differ in their whitespace only: their other
	     * bytes must be read alike. */
	    for (int k = 0; k < i2 - i1; ++k) {
		size_t p = startA[i1 + k], q = startB[j1 + k];
		const size_t pEnd = startA[i1 + k + 1];
		const size_t qEnd = startB[j1 + k + 1];
		for (;;) {
		    for (size_t n; p < pEnd && (n = SpaceAt(s1, p, pEnd)) > 0;) {
			p += n;
		    }
		    for (size_t n; q < qEnd && (n = SpaceAt(s2, q, qEnd)) > 0;) {
			q += n;
		    }
		    if (p >= pEnd || q >= qEnd) {
			break;
		    }
		    if (maskA[p++] != maskB[q++]) {
			*readAlike = false;
		    }
		}
	    }
	}
	if (tag == "delete" || tag == "replace") {
	    take(s1, maskA, startA[i1], startA[i2], del);
	}
	if (tag == "insert" || tag == "replace") {
	    take(s2, maskB, startB[j1], startB[j2], ins);
	}
    }
}

/* The word bytes inside the ins marks and inside the del marks. */
void
MarkedWords(
    const std::string &result,
    const std::vector<Item> &items,
    std::string *ins,
    std::string *del)
{
    ins->clear();
    del->clear();
    std::string *into = nullptr;
    for (const Item &item : items) {
	if (into == nullptr && IsMarkStart(result, item)) {
	    into = item.name == "ins" ? ins : del;
	} else if (into != nullptr && item.kind == Kind::End
		&& item.name == (into == ins ? "ins" : "del")) {
	    into = nullptr;
	} else if (item.kind == Kind::Text && into != nullptr) {
	    AppendWords(result, item.from, item.to, into);
	}
    }
}

/* The ins and del marks of a result, in order: each from its start tag
 * to its end tag. */
std::vector<std::string>
Marks(
    const std::string &result,
    const std::vector<Item> &items)
{
    std::vector<std::string> marks;
    const Item *open = nullptr;
    for (const Item &item : items) {
	if (open == nullptr && IsMarkStart(result, item)) {
	    open = &item;
	} else if (open != nullptr && item.kind == Kind::End
		&& item.name == open->name) {
	    marks.push_back(result.substr(open->from, item.to - open->from));
	    open = nullptr;
	}
    }
    return marks;
}

/*
 * The marks of a result (Marks) as the summary is held to them: the ins
 * marks as written, and for each run of del marks with no ins between
 * them one element, "del " and their word bytes. The full result writes
 * a removed run of whole blocks as blocks, a del in each cell or item,
 * where the summary writes one del of the same words.
 */
std::vector<std::string>
MarkSequence(const std::vector<std::string> &marks)
{
    std::vector<std::string> sequence;
    std::string removed;
    auto flush = [&]() {
	if (!removed.empty()) {
	    sequence.push_back("del " + removed);
	    removed.clear();
	}
    };
    for (const std::string &mark : marks) {
	if (mark.compare(0, 4, "<del") == 0) {
	    removed += WordBytes(mark, Lex(mark));
	    continue;
	}
	flush();
	sequence.push_back(mark);
    }
    flush();
    return sequence;
}

/* The text with the tags of every mark of form,
 * <span class="tagdelta-form" title="..."> and the end tag of its span,
 * taken out. */
std::string
Unwrapped(const std::string &s)
{
    return Cut(s, "", "<span class=\"tagdelta-form\" title=\"", true);
}

/* The text without its removed blocks: each start tag
 * <NAME class="tagdelta-del"> of a list item, row, term, definition or
 * group of them up
 * to the end tag of NAME that closes it, the tags of NAME between counted. */
std::string
WithoutRemovedBlocks(const std::string &s)
{
    static const char *const names[] = {"li", "tr", "dt", "dd", "div"};
    std::string out;
    size_t p = 0;
    std::string open;
    int depth = 0;
    for (const Item &item : Lex(s)) {
	if (item.kind != Kind::Start && item.kind != Kind::End) {
	    continue;
	}
	if (open.empty()) {
	    for (const char *name : names) {
		if (item.kind == Kind::Start && item.name == name
			&& s.compare(item.from, item.to - item.from,
			"<" + item.name + " class=\"tagdelta-del\">") == 0) {
		    out.append(s, p, item.from - p);
		    open = item.name;
		    depth = 0;
		}
	    }
	    continue;
	}
	if (item.name != open) {
	    continue;
	}
	if (item.kind == Kind::Start) {
	    ++depth;
	} else if (depth-- == 0) {
	    open.clear();
	    p = item.to;
	}
    }
    if (open.empty()) {
	out.append(s, p, std::string::npos);
    }
    return out;
}

/* Could a text hold the bytes of a mark of its own? */
bool
HoldsOwnMarks(const std::string &s)
{
    return s.find("tagdelta-") != std::string::npos;
}

/*
 * May markup leave the dels of the new text s out? So it does where no
 * place keeps the page's tree: a frameset page, and a document (a
 * doctype or an element of the head first, after comments, bogus ones
 * such as "</<x>" or "<?x>" among them) whose body never begins (no
 * word, no start tag that cannot stand in the head), whose dels go at its
 * end or, when it ends inside something, nowhere.
 */
bool
MayLeaveOutDels(
    const std::string &s,
    const std::vector<Item> &items)
{
    bool document = false, decided = false;
    for (const Item &item : items) {
	if (item.kind == Kind::Start && item.name == "frameset") {
	    return true;
	}
	if (!decided) {
	    if (item.kind == Kind::Comment) {
		continue;
	    }
	    if (item.kind == Kind::Text) {
		bool words = false;
		for (size_t p = item.from; p < item.to; ++p) {
		    words |= !fuzz::IsWhitespace(
			    static_cast<unsigned char>(s[p]));
		}
		if (!words) {
		    continue;
		}
	    }
	    bool doctype = item.kind == Kind::Decl && item.to - item.from >= 9;
	    for (size_t k = 0; doctype && k < 9; ++k) {
		doctype = Lower(s[item.from + k]) == "<!doctype"[k];
	    }
	    if (item.kind == Kind::Decl && !doctype) {
		continue;	/* A bogus comment is a comment to the parser. */
	    }
	    decided = true;
	    document = doctype || (item.kind == Kind::Start
		    && HasFlag(item.name, EF_IN_HEAD));
	}
    }
    if (!document) {
	return false;
    }
    /* A no-break space is text to the parser: it opens the body. */
    if (!WordBytes(s, items, false).empty()) {
	return false;
    }
    for (const Item &item : items) {
	if (item.kind == Kind::Start && !HasFlag(item.name, EF_IN_HEAD)
		&& item.name != "frameset") {
	    return false;
	}
    }
    return true;
}

/*
 * Checks "tagdelta stats" of s1 and s2 against the marks of full, their
 * full markup result (see the top of this file).
 */
void
CheckStats(
    const std::string &s1,
    const std::string &s2,
    const std::string &full,
    const std::vector<Item> &items)
{
    const fuzz::Outcome o = fuzz::Tagdelta({fuzz::Bytes("stats"),
	    fuzz::Bytes(s1), fuzz::Bytes(s2)});
    std::vector<Tcl_Obj *> pairs;
    if (o.code != TCL_OK || !fuzz::ElementObjs(o.result.get(), &pairs)
	    || pairs.size() != 8) {
	Fail("stats of %s and %s failed: %s", Quote(s1).c_str(),
		Quote(s2).c_str(), Quote(fuzz::Text(o.result.get())).c_str());
    }
    const int added = fuzz::IntElement(pairs[1], "added");
    const int removed = fuzz::IntElement(pairs[3], "removed");
    const int changes = fuzz::IntElement(pairs[5], "changes");
    std::string ins, del;
    MarkedWords(full, items, &ins, &del);
    const bool marks = !Marks(full, items).empty();
    const bool anyMark = marks
	    || full.find("<span class=\"tagdelta-form\"") != std::string::npos;
    if ((added > 0) != !ins.empty() || (removed > 0) != !del.empty()
	    || (marks && changes == 0) || (!anyMark && changes > 0)) {
	Fail("stats of %s and %s counts added %d, removed %d, changes %d; "
		"markup %s marks the words ins %s, del %s", Quote(s1).c_str(),
		Quote(s2).c_str(), added, removed, changes,
		Quote(full).c_str(), Quote(ins).c_str(), Quote(del).c_str());
    }
}

/*
 * Checks "markup -numberchanges" of s1 and s2 against full, their markup
 * result: without the numbers of the changes it is full, and its numbers
 * are 1 to stats' count of changes, each used. Texts that spell the
 * attribute themselves are passed over.
 */
void
CheckChangeNumbers(
    const std::string &s1,
    const std::string &s2,
    const std::string &full)
{
    static const char kAttribute[] = " data-tagdelta-change=\"";
    if (s1.find(kAttribute + 1) != std::string::npos
	    || s2.find(kAttribute + 1) != std::string::npos) {
	return;
    }
    const fuzz::Outcome o = fuzz::Tagdelta({fuzz::Bytes("markup"),
	    fuzz::Bytes(s1), fuzz::Bytes(s2), fuzz::Bytes("-numberchanges")});
    const fuzz::Outcome st = fuzz::Tagdelta({fuzz::Bytes("stats"),
	    fuzz::Bytes(s1), fuzz::Bytes(s2)});
    std::vector<Tcl_Obj *> pairs;
    if (o.code != TCL_OK || st.code != TCL_OK
	    || !fuzz::ElementObjs(st.result.get(), &pairs) || pairs.size() != 8) {
	Fail("markup -numberchanges or stats of %s and %s failed",
		Quote(s1).c_str(), Quote(s2).c_str());
    }
    const std::string numbered = fuzz::Text(o.result.get());
    const size_t changes = static_cast<size_t>(
	    fuzz::IntElement(pairs[5], "changes"));
    std::string plain;
    std::vector<bool> seen(changes + 1, false);
    size_t at = 0;
    bool wrong = false;
    for (size_t k; (k = numbered.find(kAttribute, at)) != std::string::npos;) {
	plain.append(numbered, at, k - at);
	size_t d = k + sizeof kAttribute - 1;
	size_t n = 0;
	while (d < numbered.size() && std::isdigit(
		static_cast<unsigned char>(numbered[d]))) {
	    n = std::min<size_t>(n * 10 + (numbered[d++] - '0'), changes + 1);
	}
	if (d >= numbered.size() || numbered[d] != '"' || n == 0
		|| n > changes) {
	    wrong = true;
	    break;
	}
	seen[n] = true;
	at = d + 1;
    }
    plain.append(numbered, std::min(at, numbered.size()), std::string::npos);
    if (!wrong) {
	wrong = plain != full
		|| std::find(seen.begin() + 1, seen.end(), false) != seen.end();
    }
    if (wrong) {
	Fail("markup -numberchanges of %s and %s: %s is not %s numbered "
		"by its %zu changes", Quote(s1).c_str(), Quote(s2).c_str(),
		Quote(numbered).c_str(), Quote(full).c_str(), changes);
    }
}

void
Check(
    const std::string &s1,
    const std::string &s2)
{
    std::string full, changes;
    if (!fuzz::MarkedTexts("markup", s1, s2, &full, &changes)) {
	return;
    }
    const std::vector<Item> fullItems = Lex(full);
    const std::vector<Item> changesItems = Lex(changes);

    /* The changes-only result holds the marks of markup alone; the full
     * result also the page's text, which might be written as a mark. */
    const bool ownMarks = HoldsOwnMarks(s1) || HoldsOwnMarks(s2);
    if (!ownMarks) {
	CheckBalancedMarks(full, fullItems, "markup");
    }
    CheckBalancedMarks(changes, changesItems, "markup -changesonly");
    std::string why;
    if (!Balanced(changesItems, 0, changesItems.size(), &why)) {
	Fail("markup -changesonly of %s and %s is no balanced fragment: %s, "
		"in %s", Quote(s1).c_str(), Quote(s2).c_str(), why.c_str(),
		Quote(changes).c_str());
    }
    if (ownMarks) {
	return;
    }
    /* The summary holds the marks of the full result, in its order (a
     * run of dels by its words). */
    if (MarkSequence(Marks(changes, changesItems))
	    != MarkSequence(Marks(full, fullItems))) {
	Fail("markup -changesonly of %s and %s: %s holds other marks than the "
		"full result %s", Quote(s1).c_str(), Quote(s2).c_str(),
		Quote(changes).c_str(), Quote(full).c_str());
    }

    const std::string rest = Cut(Unwrapped(WithoutRemovedBlocks(full)),
	    kDelMark, kInsMark);
    if (rest != s2) {
	Fail("markup of %s and %s: %s without its removed spans and marks is "
		"%s, not the new text", Quote(s1).c_str(), Quote(s2).c_str(),
		Quote(full).c_str(), Quote(rest).c_str());
    }
    /* The old side: without its added spans and marks, the old text. */
    const fuzz::Outcome oldSide = fuzz::Tagdelta({fuzz::Bytes("markup"),
	    fuzz::Bytes(s1), fuzz::Bytes(s2), fuzz::Bytes("-side"),
	    fuzz::Bytes("old")});
    if (oldSide.code != TCL_OK) {
	Fail("markup -side old of %s and %s failed", Quote(s1).c_str(),
		Quote(s2).c_str());
    }
    const std::string oldMarked = fuzz::Text(oldSide.result.get());
    if (Cut(oldMarked, kInsMark, kDelMark) != s1) {
	Fail("markup -side old of %s and %s: %s without its added spans and "
		"marks is %s, not the old text", Quote(s1).c_str(),
		Quote(s2).c_str(), Quote(oldMarked).c_str(),
		Quote(Cut(oldMarked, kInsMark, kDelMark)).c_str());
    }
    std::string wantIns, wantDel;
    bool readAlike;
    ExpectedWords(s1, s2, &wantIns, &wantDel, &readAlike);
    /* Dels left out: the removed words are not all there. */
    const bool allDels = !MayLeaveOutDels(s2, Lex(s2));
    /* A comment where each span was, so that the bytes on its two sides
     * are not read as one (a reference without its ";" and a ";"), as
     * they never are in the page. */
    const std::string left = Cut(full, kInsMark, "", false, "<!---->");
    if (allDels && readAlike
	    && WordBytes(left, Lex(left)) != WordBytes(s1, Lex(s1))) {
	Fail("markup of %s and %s: %s without its added spans holds the words "
		"%s, not the old words %s", Quote(s1).c_str(),
		Quote(s2).c_str(), Quote(full).c_str(),
		Quote(WordBytes(left, Lex(left))).c_str(),
		Quote(WordBytes(s1, Lex(s1))).c_str());
    }
    using Result = std::pair<const std::string *, const std::vector<Item> *>;
    const Result results[] = {{&full, &fullItems}, {&changes, &changesItems}};
    for (const auto &r : results) {
	std::string ins, del;
	MarkedWords(*r.first, *r.second, &ins, &del);
	if (ins != wantIns || (allDels && del != wantDel)) {
	    Fail("markup%s of %s and %s: %s marks the words ins %s, del %s; "
		    "the alignment calls for ins %s, del %s",
		    r.first == &changes ? " -changesonly" : "",
		    Quote(s1).c_str(), Quote(s2).c_str(),
		    Quote(*r.first).c_str(), Quote(ins).c_str(),
		    Quote(del).c_str(), Quote(wantIns).c_str(),
		    Quote(wantDel).c_str());
	}
    }
    CheckStats(s1, s2, full, fullItems);
    CheckChangeNumbers(s1, s2, full);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    fuzz::CheckTextPair(data, size, Check);
    return 0;
}
