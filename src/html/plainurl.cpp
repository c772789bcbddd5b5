/*
 * plainurl.cpp --
 *
 *	Whether a link's target, as SafeHref lets it be written again, is
 *	plainly a valid URL: one that an HTML checker takes without a word,
 *	however often it is written. The summary writes a link's target
 *	where the new text's start tag of the link stands, as the full result
 *	does; a link that it opens again at the start of a later block gets
 *	the target only when it passes here, so that a target that is no
 *	valid URL (a space, a second "#", a "%" without its two digits) draws
 *	no more messages in the summary than in the new text.
 *
 *	The test is strict rather than complete: a target that fails it may
 *	still be valid. It takes a relative reference, or one with the scheme
 *	http, https or mailto, made of the characters that every part of a
 *	URL takes (letters, digits, "-._~!$()*+,;=:@/?", "&amp;" for "&",
 *	"%" and two hex digits, and characters beyond ASCII of the ranges
 *	that an IRI takes), at most one "#", and after "//" a host of letters,
 *	digits, dots and hyphens whose last label starts with a letter (no
 *	address in digits), with an optional port of up to five digits.
 */

#include "html.h"

#include <cstring>

namespace {

inline bool
IsAsciiAlnum(
    unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
	    || (c >= '0' && c <= '9');
}

inline bool
IsHexDigit(
    unsigned char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

/*
 *----------------------------------------------------------------------
 *
 * IriCharacterLength --
 *
 *	The length of the UTF-8 sequence at href[k] when it is a character
 *	that an IRI takes in its path, query and fragment (RFC 3987's
 *	ucschar: no control, surrogate, private use or noncharacter); 0 for
 *	anything else, an ill-formed sequence included.
 *
 *----------------------------------------------------------------------
 */

uint32_t
IriCharacterLength(
    const char *href,
    uint32_t length,
    uint32_t k)
{
    const unsigned char lead = static_cast<unsigned char>(href[k]);
    uint32_t n;
    uint32_t cp;
    if (lead >= 0xc2 && lead <= 0xdf) {
	n = 2;
	cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
	n = 3;
	cp = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
	n = 4;
	cp = lead & 0x07;
    } else {
	return 0;
    }
    if (length - k < n) {
	return 0;
    }
    for (uint32_t j = 1; j < n; ++j) {
	const unsigned char c = static_cast<unsigned char>(href[k + j]);
	if ((c & 0xc0) != 0x80) {
	    return 0;
	}
	cp = (cp << 6) | (c & 0x3f);
    }
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n]) {
	return 0;		/* Overlong. */
    }
    const bool taken = (cp >= 0xa0 && cp <= 0xd7ff)
	    || (cp >= 0xf900 && cp <= 0xfdcf) || (cp >= 0xfdf0 && cp <= 0xffef)
	    || (cp >= 0x10000 && cp <= 0xefffd && (cp & 0xffff) <= 0xfffd);
    return taken ? n : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * IsPlainHost --
 *
 *	Is [from, to) a host name of letters, digits, hyphens and dots, its
 *	labels not empty and its last one starting with a letter, followed
 *	by an optional ":" and one to five digits?
 *
 *----------------------------------------------------------------------
 */

bool
IsPlainHost(
    const char *href,
    uint32_t from,
    uint32_t to)
{
    uint32_t end = from;
    while (end < to && href[end] != ':') {
	++end;
    }
    if (end < to) {
	const uint32_t digits = to - end - 1;
	if (digits == 0 || digits > 5) {
	    return false;
	}
	for (uint32_t k = end + 1; k < to; ++k) {
	    if (href[k] < '0' || href[k] > '9') {
		return false;
	    }
	}
    }
    uint32_t label = from;
    for (uint32_t k = from; k <= end; ++k) {
	if (k == end || href[k] == '.') {
	    if (k == label) {
		return false;	/* An empty label. */
	    }
	    if (k == end) {
		const unsigned char first = static_cast<unsigned char>(
			href[label]) | 0x20;
		return first >= 'a' && first <= 'z';
	    }
	    label = k + 1;
	} else if (!IsAsciiAlnum(static_cast<unsigned char>(href[k]))
		&& href[k] != '-') {
	    return false;
	}
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * IsPlainUrl --
 *
 *	Is a link's target, as written (SafeHref having let it through),
 *	plainly a valid URL, by the test of the header?
 *
 *----------------------------------------------------------------------
 */

bool
IsPlainUrl(
    const char *href,
    uint32_t length)
{
    uint32_t k = 0;
    bool special = false;
    for (const char *scheme : {"http:", "https:", "mailto:"}) {
	const uint32_t n = static_cast<uint32_t>(std::strlen(scheme));
	bool same = length >= n;
	for (uint32_t j = 0; same && j < n; ++j) {
	    same = (href[j] | 0x20) == scheme[j];
	}
	if (same) {
	    k = n;
	    special = scheme[0] == 'h';
	    break;
	}
    }
    const bool authority = length - k >= 2 && href[k] == '/'
	    && href[k + 1] == '/';
    if (special && !authority) {
	return false;
    }
    if (authority) {
	uint32_t end = k + 2;
	while (end < length && href[end] != '/' && href[end] != '?'
		&& href[end] != '#') {
	    ++end;
	}
	if (!IsPlainHost(href, k + 2, end)) {
	    return false;
	}
	k = end;
    }
    bool fragment = false;
    while (k < length) {
	const unsigned char c = static_cast<unsigned char>(href[k]);
	if (c == '&') {
	    if (length - k < 5 || std::memcmp(href + k, "&amp;", 5) != 0) {
		return false;
	    }
	    k += 5;
	} else if (c == '%') {
	    if (length - k < 3 || !IsHexDigit(href[k + 1])
		    || !IsHexDigit(href[k + 2])) {
		return false;
	    }
	    k += 3;
	} else if (c == '#') {
	    if (fragment) {
		return false;
	    }
	    fragment = true;
	    ++k;
	} else if (c >= 0x80) {
	    const uint32_t n = IriCharacterLength(href, length, k);
	    if (n == 0) {
		return false;
	    }
	    k += n;
	} else if (IsAsciiAlnum(c)
		|| (c != 0 && std::strchr("-._~!$()*+,;=:@/?", c))) {
	    ++k;
	} else {
	    return false;
	}
    }
    return true;
}
