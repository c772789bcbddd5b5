/*
 * references.cpp --
 *
 *	Character references ("&amp;", "&#233;", "&#x20AC;") read as the
 *	browser's tokenizer reads them, for the text view (textview.cpp),
 *	which shows the characters they stand for.
 *
 *	A numeric reference is read whole: decimal or hexadecimal digits,
 *	with or without the ";" that ends them; zero, a surrogate and a
 *	number beyond U+10FFFF stand for U+FFFD, and the numbers 0x80 to
 *	0x9F for the characters of windows-1252 at those bytes, as the
 *	tokenizer's table of replacements says. A named reference is read
 *	when its name is one of the table below: the names of the Latin-1
 *	characters and of "&", "<", ">" and '"', which the tokenizer also
 *	reads without their ";" (here only when no letter or digit follows:
 *	the rule of attribute values, kept in text as well so that a longer
 *	name the table lacks is never read as a shorter one it has), and the
 *	common marks of punctuation, arrows and letters of windows-1252,
 *	which need their ";". Any other "&" is text.
 */

#include "html.h"

#include <algorithm>

namespace {

struct NamedReference {
    const char *name;
    uint32_t codePoint;
};

/* The names of U+00A0 to U+00FF, in the order of their characters. */
const char *const kLatin1Names[96] = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
    "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr",
    "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
    "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
    "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
    "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig",
    "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide",
    "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"
};

/* The other legacy names, read without ";" too. */
const NamedReference kLegacyNames[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
    {"AMP", '&'}, {"LT", '<'}, {"GT", '>'}, {"QUOT", '"'},
    {"COPY", 0xA9}, {"REG", 0xAE}
};

/* Names that need their ";". */
const NamedReference kNames[] = {
    {"apos", '\''}, {"OElig", 0x152}, {"oelig", 0x153}, {"Scaron", 0x160},
    {"scaron", 0x161}, {"Yuml", 0x178}, {"fnof", 0x192}, {"circ", 0x2C6},
    {"tilde", 0x2DC}, {"ensp", 0x2002}, {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C}, {"zwj", 0x200D},
    {"lrm", 0x200E}, {"rlm", 0x200F}, {"ndash", 0x2013},
    {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bdquo", 0x201E}, {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"bull", 0x2022}, {"hellip", 0x2026}, {"permil", 0x2030},
    {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122},
    {"larr", 0x2190}, {"uarr", 0x2191}, {"rarr", 0x2192},
    {"darr", 0x2193}, {"harr", 0x2194}, {"minus", 0x2212},
    {"le", 0x2264}, {"ge", 0x2265}, {"ne", 0x2260}, {"check", 0x2713}
};

/* What the numbers 0x80 to 0x9F stand for (windows-1252); 0 for those
 * that stay as they are. */
const uint16_t kWindows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178
};

inline bool
IsAlnum(
    unsigned char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

inline int
HexValue(
    unsigned char c)
{
    if (c >= '0' && c <= '9') {
	return c - '0';
    }
    c |= 0x20;
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadNumeric --
 *
 *	The numeric reference at at ("&#"), as described at the top.
 *
 * Results:
 *	Its length in bytes (0 for none: "&#" and no digit), with its
 *	character in *codePoint.
 *
 *----------------------------------------------------------------------
 */

size_t
ReadNumeric(
    const char *at,
    const char *end,
    uint32_t *codePoint)
{
    const char *p = at + 2;
    const bool hex = p < end && (*p | 0x20) == 'x';
    p += hex ? 1 : 0;
    const char *digits = p;
    uint32_t value = 0;
    for (; p < end; ++p) {
	const int d = hex ? HexValue(static_cast<unsigned char>(*p))
		: (*p >= '0' && *p <= '9') ? *p - '0' : -1;
	if (d < 0) {
	    break;
	}
	/* Past U+10FFFF the number only has to stay past it. */
	value = std::min<uint32_t>(value * (hex ? 16 : 10) + d, 0x110000);
    }
    if (p == digits) {
	return 0;
    }
    if (p < end && *p == ';') {
	++p;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
	value = 0xFFFD;
    } else if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80]) {
	value = kWindows1252[value - 0x80];
    }
    *codePoint = value;
    return static_cast<size_t>(p - at);
}

/* Are the n bytes at p the name? */
inline bool
IsName(
    const char *p,
    size_t n,
    const char *name)
{
    return std::strlen(name) == n && std::memcmp(p, name, n) == 0;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReadReference --
 *
 *	The character reference that starts at at (an "&") and ends before
 *	end, as described at the top of this file.
 *
 * Results:
 *	Its length in bytes, with the character it stands for in
 *	*codePoint; 0 when no reference is read there (the "&" is text).
 *
 *----------------------------------------------------------------------
 */

size_t
ReadReference(
    const char *at,
    const char *end,
    uint32_t *codePoint)
{
    if (end - at >= 3 && at[1] == '#') {
	return ReadNumeric(at, end, codePoint);
    }
    const char *name = at + 1;
    size_t n = 0;
    while (name + n < end && IsAlnum(static_cast<unsigned char>(name[n]))) {
	++n;
    }
    if (n == 0) {
	return 0;
    }
    const bool semicolon = name + n < end && name[n] == ';';
    const size_t taken = n + 1 + (semicolon ? 1 : 0);
    if (semicolon) {
	for (const NamedReference &r : kNames) {
	    if (IsName(name, n, r.name)) {
		*codePoint = r.codePoint;
		return taken;
	    }
	}
    }
    for (int k = 0; k < 96; ++k) {
	if (IsName(name, n, kLatin1Names[k])) {
	    *codePoint = 0xA0 + k;
	    return taken;
	}
    }
    for (const NamedReference &r : kLegacyNames) {
	if (IsName(name, n, r.name)) {
	    *codePoint = r.codePoint;
	    return taken;
	}
    }
    return 0;
}
