/*
 * listtext.cpp --
 *
 *	The string form of a list of tokens, written without making the
 *	list. The comparison keys the record's index by the string form of
 *	the token list of the new text, as a matching-blocks run over that
 *	list would, so the text must be exactly the one Tcl gives the list.
 */

#include "tagdelta.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

/*
 * How Tcl writes one element of a list: as it is, or between braces, or
 * (for anything else) as Tcl's own element conversion decides.
 */
enum ElementForm { AS_IS, IN_BRACES, BY_TCL };

/*
 * Bytes that make Tcl quote a list element: 1 for whitespace, which
 * braces cover, 2 for the bytes that need Tcl's own rules.
 */
struct QuoteClasses {
    unsigned char of[256] = {};
    QuoteClasses()
    {
	for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
	    of[c] = 1;
	}
	for (unsigned char c : {'{', '}', '[', ']', '$', ';', '"', '\\', '\0'}) {
	    of[c] = 2;
	}
    }
};

ElementForm
FormOf(
    const TokenText &t,
    bool first)
{
    static const QuoteClasses classes;
    if (t.length == 0 || (first && t.bytes[0] == '#')) {
	return BY_TCL;
    }
    unsigned char seen = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(t.bytes);
    for (Tcl_Size k = 0; k < t.length; ++k) {
	seen |= classes.of[p[k]];
    }
    return (seen & 2) ? BY_TCL : (seen ? IN_BRACES : AS_IS);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ListText --
 *
 *	The string form that a Tcl list of the given tokens has, as Tcl
 *	itself writes it, without making the list. Elements with nothing
 *	special in them stand as they are, elements whose only special
 *	bytes are whitespace between braces, and all others are converted
 *	by Tcl (with the "#" rule of elements after the first).
 *
 * Results:
 *	The text, in memory from Tcl_Alloc, and its length; null if it would
 *	be longer than a Tcl value can be.
 *
 *----------------------------------------------------------------------
 */

TclText
ListText(
    const TokenList &tokens,
    Tcl_Size *length)
{
    const size_t n = tokens.size();
    std::pmr::vector<unsigned char> forms(n,
	    tokens.get_allocator().resource());
    std::string scratch;

    /*
     * Tcl's element scan decides the form of the other elements, and
     * their flags for the conversion; it runs once to size the text and
     * once more right before each conversion. After the first element a
     * leading "#" needs no quoting, but the scan cannot be told so: it
     * scans the element with an ordinary first byte in its place instead.
     */
    auto scan = [&](size_t k, int *flags) {
	const TokenText &t = tokens[k];
	if (k > 0 && t.length > 0 && t.bytes[0] == '#') {
	    scratch.assign(t.bytes, t.length);
	    scratch[0] = 'x';
	    return Tcl_ScanCountedElement(scratch.data(), t.length, flags);
	}
	return Tcl_ScanCountedElement(t.bytes, t.length, flags);
    };

    size_t bytes = 1;
    for (size_t k = 0; k < n; ++k) {
	const TokenText &t = tokens[k];
	forms[k] = FormOf(t, k == 0);
	if (forms[k] == AS_IS) {
	    bytes += t.length + 1;
	} else if (forms[k] == IN_BRACES) {
	    bytes += t.length + 3;
	} else {
	    int flags;
	    bytes += scan(k, &flags) + 1;
	}
    }
    /* bytes counts a separator after every element and the final NUL. */
    if ((n == 0 ? 0 : bytes - 2) > kMaxBytes) {
	return TclText();	/* More than a Tcl value can hold. */
    }

    char *text = AllocBytes(bytes);
    char *dst = text;
    for (size_t k = 0; k < n; ++k) {
	const TokenText &t = tokens[k];
	if (k > 0) {
	    *dst++ = ' ';
	}
	switch (forms[k]) {
	case AS_IS:
	    std::memcpy(dst, t.bytes, t.length);
	    dst += t.length;
	    break;
	case IN_BRACES:
	    *dst++ = '{';
	    std::memcpy(dst, t.bytes, t.length);
	    dst += t.length;
	    *dst++ = '}';
	    break;
	default: {
	    int flags;
	    scan(k, &flags);
	    dst += Tcl_ConvertCountedElement(t.bytes, t.length, dst,
		    flags | (k > 0 ? TCL_DONT_QUOTE_HASH : 0));
	    break;
	}
	}
    }
    *dst = '\0';
    *length = static_cast<Tcl_Size>(dst - text);
    return TclText(text);
}

