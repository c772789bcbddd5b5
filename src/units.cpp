/*
 * units.cpp --
 *
 *	Cuts a text into the units of markup's alignment. The cut starts
 *	from the token rule (a tag from "<" to the next ">" is one token, a
 *	word ends after one whitespace byte, every further whitespace byte is
 *	a token of its own) and then cuts each word where a reader parts it:
 *
 *	- a bracket ( ( [ { ) ] } ) is a unit a byte wherever it stands, and
 *	  parts the word into pieces that are cut as words are: "f(x)" is
 *	  "f", "(", "x" and ")", so that "f" stays the same word when
 *	  "f</code>()" becomes "f()</code>", and "foo(bar)" differs from
 *	  "foo(baz)" by "bar" against "baz", not by "foo(bar" against
 *	  "foo(baz";
 *	- the punctuation that opens a word or a piece ( " ' ) and the
 *	  punctuation that closes it ( . , ; : ! ? " ' ) is a unit a byte, so
 *	  that "Welcome" and "Welcome!" share the word; a ";" is left on a
 *	  piece with a "&" in it, which ends a character reference;
 *	- in scripts written without spaces (CJK ideographs and their
 *	  punctuation, kana, the full-width forms, Thai) every character is
 *	  a unit, a Thai character with the marks that stand on it
 *	  (InScriptWithoutSpaces tells such characters for markup too).
 *
 *	A no-break space (U+00A0 itself, or written "&nbsp;", "&#160;" or
 *	"&#xA0;", in any case of the hex digits, with leading zeros or
 *	none) ends a word as a whitespace byte does: a reader sees a space.
 *	A reference without its ";" is one too, as a browser reads it in
 *	text ("&nbsp", "&#160" before a byte that is no digit); "&NBSP;" is
 *	none, as names of references are read in their case.
 *
 *	A unit is compared by what a reader sees of it: a word by its bytes,
 *	without the whitespace after it, a tag by its key (TagKey,
 *	html/tagkey.cpp: its name and the attributes a reader sees, so that
 *	a changed class is no change). Whitespace is no unit: a space, a
 *	tab, a line feed, a CRLF or a no-break space between two units are
 *	the same to the alignment.
 */

#include "readable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/*
 * What SplitUnits must know of a byte as it reads a word, from one look in
 * a table: whether it may end the word, and whether the word must be cut.
 */
enum : unsigned char {
    BYTE_ENDS_WORD = 1,		/* Whitespace, "<", or the first byte of a
				 * no-break space ("&" or 0xC2). */
    BYTE_WIDE = 2,		/* The lead byte of a character of three or
				 * four bytes, as are all of the scripts
				 * without spaces. */
    BYTE_BRACKET = 4		/* ( ) [ ] { } */
};

constexpr std::array<unsigned char, 256>
ByteClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0x09; c <= 0x0D; ++c) {
	classes[c] = BYTE_ENDS_WORD;
    }
    classes[' '] = classes['<'] = classes['&'] = classes[0xC2]
	    = BYTE_ENDS_WORD;
    for (int c = 0xE0; c <= 0xFF; ++c) {
	classes[c] = BYTE_WIDE;
    }
    for (const unsigned char c : {'(', ')', '[', ']', '{', '}'}) {
	classes[c] = BYTE_BRACKET;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClass = ByteClasses();

bool
OpensWord(
    unsigned char c)
{
    return c == '(' || c == '[' || c == '{' || c == '"' || c == '\'';
}

bool
IsBracket(
    unsigned char c)
{
    return kByteClass[c] == BYTE_BRACKET;
}

/*
 * The code point of the UTF-8 character at p (before end) and its length;
 * a byte that starts no well-formed character is a character of its own,
 * with code point 0.
 */
unsigned
CodePoint(
    const unsigned char *p,
    const unsigned char *end,
    int *length)
{
    const unsigned c = p[0];
    int n = (c >= 0xF0 && c <= 0xF4) ? 4 : (c >= 0xE0) ? 3
	    : (c >= 0xC2 && c < 0xE0) ? 2 : 1;
    if (c >= 0xF5 || end - p < n) {
	n = 1;
    }
    unsigned cp = (n == 1) ? ((c < 0x80) ? c : 0)
	    : (n == 2) ? (c & 0x1F) : (n == 3) ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) {
	if ((p[k] & 0xC0) != 0x80) {
	    *length = 1;
	    return 0;
	}
	cp = (cp << 6) | (p[k] & 0x3F);
    }
    *length = n;
    return cp;
}

/* Is the character one of a script written without spaces? */
bool
StandsAlone(
    unsigned cp)
{
    return (cp >= 0x0E00 && cp <= 0x0E7F)	/* Thai */
	    || (cp >= 0x2E80 && cp <= 0x312F)	/* radicals, CJK
						 * punctuation, kana,
						 * bopomofo */
	    || (cp >= 0x31F0 && cp <= 0x31FF)	/* kana extensions */
	    || (cp >= 0x3400 && cp <= 0x4DBF)	/* ideographs ext. A */
	    || (cp >= 0x4E00 && cp <= 0x9FFF)	/* ideographs */
	    || (cp >= 0xF900 && cp <= 0xFAFF)	/* compatibility */
	    || (cp >= 0xFF00 && cp <= 0xFFEF)	/* full-width forms */
	    || (cp >= 0x20000 && cp <= 0x3FFFF);	/* ideographs ext. B.. */
}

/* A Thai vowel or tone mark, which stands on the character before it. */
bool
ThaiMark(
    unsigned cp)
{
    return cp == 0x0E31 || (cp >= 0x0E34 && cp <= 0x0E3A)
	    || (cp >= 0x0E47 && cp <= 0x0E4E);
}

/*
 * UnitSink --
 *
 *	Where the units of a text go, in order. The list starts with room
 *	for a unit every three bytes; a text denser than that (tags and
 *	punctuation side by side) has its list made room for once more, at
 *	the density read so far and an eighth more over the rest of the text,
 *	and after that the list doubles. Its memory gives back what it
 *	outgrows (the workspace's tables).
 */
struct UnitSink {
    TokenList *units;
    const unsigned char *text, *end;	/* The text being cut. */
    bool regrown;

    void
    Add(const unsigned char *from, const unsigned char *to)
    {
	if (units->size() == units->capacity()) {
	    MakeRoom(from);
	}
	units->push_back({reinterpret_cast<const char *>(from),
		static_cast<Tcl_Size>(to - from)});
    }

    void
    MakeRoom(const unsigned char *at)
    {
	const size_t done = units->size();
	size_t more = done + 16;
	if (!regrown) {
	    const double read = static_cast<double>(at > text ? at - text : 1);
	    more = static_cast<size_t>(static_cast<double>(done) * 1.125
		    / read * static_cast<double>(end - at)) + 16;
	    more = std::min(more, static_cast<size_t>(end - at) + 1);
	    regrown = true;
	}
	units->reserve(done + more);
    }
};

/* Cuts the piece [p, q) of a word (no whitespace and no bracket in it)
 * into its units: opening and closing punctuation, the characters of
 * scripts without spaces, and the runs between them. The word's bytes
 * are of the classes seen (kByteClass, or-ed): most hold no "&" and no
 * wide character, which need not be looked for then. */
void
CutPiece(
    const unsigned char *p,
    const unsigned char *q,
    unsigned seen,
    UnitSink *sink)
{
    bool reference = false;
    for (const unsigned char *x = p; (seen & BYTE_ENDS_WORD) && x < q; ++x) {
	reference |= *x == '&';
    }
    while (p < q && OpensWord(*p)) {
	sink->Add(p, p + 1);
	++p;
    }
    const unsigned char *closing = q;
    while (closing > p && ClosesWord(closing[-1])
	    && !(closing[-1] == ';' && reference)) {
	--closing;
    }
    const unsigned char *run = p;	/* Start of the current run of
					 * characters that are not cut. */
    if (!(seen & BYTE_WIDE)) {
	p = closing;
    }
    while (p < closing) {
	int n;
	const unsigned cp = CodePoint(p, closing, &n);
	if (!StandsAlone(cp)) {
	    p += n;
	    continue;
	}
	if (run < p) {
	    sink->Add(run, p);
	}
	const unsigned char *next = p + n;
	while (next < closing) {
	    int m;
	    if (!ThaiMark(CodePoint(next, closing, &m))) {
		break;
	    }
	    next += m;
	}
	sink->Add(p, next);
	p = run = next;
    }
    if (run < closing) {
	sink->Add(run, closing);
    }
    for (; closing < q; ++closing) {
	sink->Add(closing, closing + 1);
    }
}

/* Cuts the word [p, q) (no whitespace in it), the classes of whose bytes
 * are seen (kByteClass, or-ed), into its units: each bracket, and the
 * pieces between the brackets. */
void
CutWord(
    const unsigned char *p,
    const unsigned char *q,
    unsigned seen,
    UnitSink *sink)
{
    /* Most words are not cut: no bracket, no punctuation at either end,
     * and no character of a script without spaces. */
    if (!(seen & (BYTE_WIDE | BYTE_BRACKET)) && !OpensWord(*p)
	    && !ClosesWord(q[-1])) {
	sink->Add(p, q);
	return;
    }
    if (!(seen & BYTE_BRACKET)) {
	CutPiece(p, q, seen, sink);
	return;
    }
    const unsigned char *piece = p;
    for (; p < q; ++p) {
	if (IsBracket(*p)) {
	    if (piece < p) {
		CutPiece(piece, p, seen, sink);
	    }
	    sink->Add(p, p + 1);
	    piece = p + 1;
	}
    }
    if (piece < q) {
	CutPiece(piece, q, seen, sink);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * NoBreakSpaceLength --
 *
 *	Does a no-break space start at p (before end), as the top of this
 *	file says how it is written?
 *
 * Results:
 *	Its length in bytes, or 0.
 *
 *----------------------------------------------------------------------
 */

int
NoBreakSpaceLength(
    const unsigned char *p,
    const unsigned char *end)
{
    const ptrdiff_t left = end - p;
    if (p[0] == 0xC2) {
	return (left >= 2 && p[1] == 0xA0) ? 2 : 0;
    }
    if (p[0] != '&' || left < 4) {
	return 0;
    }
    if (left >= 5 && std::memcmp(p + 1, "nbsp", 4) == 0) {
	return (left >= 6 && p[5] == ';') ? 6 : 5;
    }
    if (p[1] != '#') {
	return 0;
    }
    const unsigned char *q = p + 2;
    const bool hex = *q == 'x' || *q == 'X';
    q += hex;
    unsigned value = 0;
    const unsigned char *digits = q;
    for (; q < end; ++q) {
	const unsigned c = *q;
	unsigned digit;
	if (c >= '0' && c <= '9') {
	    digit = c - '0';
	} else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
	    digit = (c | 0x20) - 'a' + 10;
	} else {
	    break;
	}
	/* Past 0xA0 the value only grows: keep it from overflowing. */
	value = std::min(value * (hex ? 16 : 10) + digit, 0x1000u);
    }
    if (q == digits || value != 0xA0) {
	return 0;
    }
    return static_cast<int>((q < end && *q == ';') ? q + 1 - p : q - p);
}

/*
 *----------------------------------------------------------------------
 *
 * ClosesWord --
 *
 *	Is the byte punctuation that closes a word, a unit of its own?
 *
 *----------------------------------------------------------------------
 */

bool
ClosesWord(
    unsigned char c)
{
    switch (c) {
    case '.': case ',': case ';': case ':': case '!': case '?':
    case ')': case ']': case '}': case '"': case '\'':
	return true;
    default:
	return false;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * InScriptWithoutSpaces --
 *
 *	Is the character that starts at p (before end) one of a script
 *	written without spaces, which SplitUnits makes a unit of its own?
 *
 *----------------------------------------------------------------------
 */

bool
InScriptWithoutSpaces(
    const char *p,
    const char *end)
{
    int length;
    return p < end && StandsAlone(CodePoint(
	    reinterpret_cast<const unsigned char *>(p),
	    reinterpret_cast<const unsigned char *>(end), &length));
}

/*
 *----------------------------------------------------------------------
 *
 * SplitUnits --
 *
 *	Cuts the text s of the given length as described at the top of this
 *	file.
 *
 * Results:
 *	units: the units, each by its visible bytes, in order; the bytes
 *	between two units, and before the first and after the last, are
 *	whitespace: whitespace bytes and no-break spaces.
 *
 *----------------------------------------------------------------------
 */

void
SplitUnits(
    const char *s,
    Tcl_Size length,
    TokenList *units)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    const unsigned char *end = p + length;
    const unsigned char *token = p;
    UnitSink sink{units, p, end, false};
    auto tag = [&](const unsigned char *stop) {
	sink.Add(token, stop);
	token = stop;
    };

    units->clear();
    /* Room for a unit every three bytes, which few texts reach (tags and
     * punctuation are dense in tables and code); room never used costs
     * no memory. */
    units->reserve(static_cast<size_t>(length / 3) + 16);
    unsigned seen = 0;		/* The classes of the bytes of the word
				 * read so far, from token to p. */
    while (p < end) {
	int space = 0;		/* The length of a no-break space at p. */
	seen = 0;
	for (; p < end; ++p) {
	    const unsigned char c = kByteClass[*p];
	    if ((c & BYTE_ENDS_WORD) && (*p == '<' || IsWhitespaceByte(*p)
		    || (space = NoBreakSpaceLength(p, end)) > 0)) {
		break;
	    }
	    seen |= c;
	}
	if (p == end) {
	    break;
	}
	if (*p != '<') {
	    if (p > token) {
		CutWord(token, p, seen, &sink);
	    }
	    p += (space > 0) ? space : 1;
	    token = p;
	    continue;
	}
	if (p > token) {
	    CutWord(token, p, seen, &sink);
	    token = p;
	}
	while (++p < end && *p != '>') {
	}
	if (p == end) {
	    break;
	}
	tag(++p);
    }
    if (p > token) {
	if (*token == '<') {
	    tag(p);
	} else {
	    CutWord(token, p, seen, &sink);
	}
    }
}

