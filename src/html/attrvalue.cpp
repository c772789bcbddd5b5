/*
 * attrvalue.cpp --
 *
 *	An attribute value of the old text written again into a result, in
 *	double quotes, fully escaped: '"', "'", "<" and ">" as character
 *	references, and every "&" that cannot begin one as "&amp;". So no
 *	byte of the value can end the attribute or be taken for a tag by
 *	anything that reads the result, a browser or a search by pattern.
 *
 *	An "&" followed by a letter or "#" is kept as it is: it may begin a
 *	character reference, which the browser decodes in the value written
 *	exactly as it decoded it in the old tag (the rules are the same for
 *	every kind of quoting, and each escape written here starts with "&",
 *	which ends a reference before it as the byte it stands for did). Any
 *	other "&" stands for itself, and so does "&amp;". The value means
 *	what it meant in the old text.
 */

#include "html.h"

namespace {

inline bool
IsAsciiLetter(
    unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * AttributeEscape --
 *
 *	How byte k of an attribute value of length bytes is written inside
 *	double quotes.
 *
 * Results:
 *	The escape that stands for it, or null when the byte is written as
 *	it is.
 *
 *----------------------------------------------------------------------
 */

const Piece *
AttributeEscape(
    const char *value,
    uint32_t length,
    uint32_t k)
{
    static const Piece quot = {"&quot;", 6}, apos = {"&#39;", 5},
	    lt = {"&lt;", 4}, gt = {"&gt;", 4}, amp = {"&amp;", 5};
    switch (value[k]) {
    case '"':
	return &quot;
    case '\'':
	return &apos;
    case '<':
	return &lt;
    case '>':
	return &gt;
    case '&':
	if (k + 1 < length && (value[k + 1] == '#'
		|| IsAsciiLetter(static_cast<unsigned char>(value[k + 1])))) {
	    return nullptr;	/* Perhaps a character reference: kept. */
	}
	return &amp;
    default:
	return nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AddAttributeValue --
 *
 *	Adds the pieces of an attribute value, for a value in double
 *	quotes, each byte that AttributeEscape escapes as its escape.
 *
 *----------------------------------------------------------------------
 */

void
AddAttributeValue(
    const char *value,
    uint32_t length,
    std::pmr::vector<Piece> *pieces)
{
    uint32_t from = 0;
    for (uint32_t k = 0; k < length; ++k) {
	const Piece *escape = AttributeEscape(value, length, k);
	if (escape == nullptr) {
	    continue;
	}
	if (k > from) {
	    pieces->push_back({value + from, k - from});
	}
	pieces->push_back(*escape);
	from = k + 1;
    }
    if (length > from) {
	pieces->push_back({value + from, length - from});
    }
}
