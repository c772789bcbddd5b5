/*
 * tagkey.cpp --
 *
 *	The key by which markup's alignment compares a tag: what a reader
 *	sees of it. A start tag's key is its element's name, in lower case,
 *	with the values of the attributes that decide what the reader is
 *	shown (kKeptAttributes: where a link leads, which image stands
 *	there and its text), each as written and without its quotes, the
 *	first of a name as the tokenizer keeps it, and whether it ends in
 *	"/>"; an end tag's key is its name alone. A start tag of svg or
 *	math, or of an element that HTML does not know (the path or rect
 *	of an svg, a custom element), is its own key: what it draws may
 *	hang on any attribute. Every other attribute
 *	(class, id, style, data-*, colspan, width, ...) is left out: it
 *	changes no word, and markup has no mark that could show it, so a
 *	tag whose class alone changed must not part the words around it
 *	from their match.
 *
 *	Keys stand beside the units' bytes in the same numbering, so a key
 *	never equals the bytes of another unit: a key without kept
 *	attributes is the tag as it would be written bare ("<p>", "<br/>",
 *	"</p>"), whose bytes are that tag, and a key with kept attributes
 *	holds NUL bytes, which no compared text does. Tags the lexer reads
 *	byte by byte (a quote left open within the unit, a name that is not
 *	one) keep their bytes as key: equal keys must be equal to the lexer
 *	too, which reads each number's kind once.
 */

#include "attributes.h"

#include "../readable.h"

namespace {

/* The attributes that count in a key, in the order a key holds them. */
struct KeptAttribute {
    const char *name;
    size_t length;
};
const KeptAttribute kKeptAttributes[] = {
    {"href", 4}, {"src", 3}, {"srcset", 6}, {"alt", 3}
};
const size_t kKept = sizeof(kKeptAttributes) / sizeof(kKeptAttributes[0]);

inline bool
IsAsciiLetter(
    unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool
IsUpper(
    unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * TagKey --
 *
 *	The key of the unit [tag, tag + length) of markup's alignment, a
 *	unit that starts with "<", as the top of this file describes it.
 *
 * Results:
 *	False when the unit's bytes are its key: a tag without attributes
 *	written in lower case, or a unit that is no whole tag. True with the
 *	key in *key, its bytes in arena, otherwise.
 *
 *----------------------------------------------------------------------
 */

bool
TagKey(
    const char *tag,
    size_t length,
    std::pmr::memory_resource *arena,
    TokenText *key)
{
    const char *end = tag + length;
    if (length < 3 || end[-1] != '>') {
	return false;
    }
    const bool isEnd = tag[1] == '/';
    const char *name = tag + (isEnd ? 2 : 1);
    if (!IsAsciiLetter(static_cast<unsigned char>(*name))) {
	return false;
    }
    const char *at = Until(name, end, TB_SPACE | TB_SLASH | TB_GT);
    const size_t nameLength = static_cast<size_t>(at - name);
    bool upper = false;
    for (const char *p = name; p < at; ++p) {
	upper |= IsUpper(static_cast<unsigned char>(*p));
    }
    if (at == end - 1 && !upper) {
	return false;		/* "<p>", "</p>": the bytes are the key. */
    }
    /* What an svg or math element, or one HTML does not know (an svg's
     * path, a custom element), shows may hang on any attribute. */
    const Element element = ElementOf(name, nameLength);
    if (!isEnd && (element == EL_OTHER || element == EL_SVG
	    || element == EL_MATH)) {
	return false;
    }

    /* Read to the end as the lexer does, keeping the first of each kept
     * attribute. */
    TagAttribute kept[kKept];
    bool found[kKept] = {};
    size_t keptBytes = 0;
    while (at < end - 1) {
	if (IsHtmlSpace(static_cast<unsigned char>(*at)) || *at == '/') {
	    ++at;
	    continue;
	}
	TagAttribute attribute;
	at = ReadAttribute(at, end, &attribute);
	if (at == nullptr || at == end) {
	    return false;	/* A quote open at the unit's last ">". */
	}
	for (size_t k = 0; k < kKept && !isEnd; ++k) {
	    if (!found[k] && AttributeNamed(attribute,
		    kKeptAttributes[k].name, kKeptAttributes[k].length)) {
		found[k] = true;
		kept[k] = attribute;
		keptBytes += 2 + attribute.valueLength;
	    }
	}
    }
    const bool selfClosing = !isEnd && end[-2] == '/';

    /* "<", "/" for an end tag, the name, for each kept attribute NUL,
     * its index and its value, "/" for "/>", and ">". */
    const size_t size = 1 + isEnd + nameLength + keptBytes + selfClosing + 1;
    if (size == length && !upper && keptBytes == 0) {
	/* No attribute but the tag's own bytes, as "<br/>". */
	const char *p = name + nameLength;
	if ((selfClosing && p[0] == '/' && p[1] == '>') || p[0] == '>') {
	    return false;
	}
    }
    char *bytes = static_cast<char *>(arena->allocate(size, 1));
    char *out = bytes;
    *out++ = '<';
    if (isEnd) {
	*out++ = '/';
    }
    for (size_t n = 0; n < nameLength; ++n) {
	const unsigned char c = static_cast<unsigned char>(name[n]);
	*out++ = static_cast<char>(IsUpper(c) ? c + ('a' - 'A') : c);
    }
    for (size_t k = 0; k < kKept; ++k) {
	if (found[k]) {
	    *out++ = '\0';
	    *out++ = static_cast<char>('0' + k);
	    std::memcpy(out, kept[k].value, kept[k].valueLength);
	    out += kept[k].valueLength;
	}
    }
    if (selfClosing) {
	*out++ = '/';
    }
    *out++ = '>';
    key->bytes = bytes;
    key->length = static_cast<Tcl_Size>(size);
    return true;
}
