/*
 * attributes.h --
 *
 *	The attributes of a tag as the browser's tokenizer reads them (the
 *	attribute name, before and after attribute value, and attribute
 *	value states), read in one place for the three that read them: the
 *	lexer (lexer.cpp), which reads past them to the tag's end,
 *	FindAttribute (form.cpp), which asks for one of them, and TagKey
 *	(tagkey.cpp), which keeps those a reader sees. Character references
 *	in a value are not decoded: a value is compared as written.
 */

#ifndef TAGDELTA_ATTRIBUTES_H
#define TAGDELTA_ATTRIBUTES_H

#include "html.h"

/* Classes of bytes inside a tag, as a table: one lookup a byte. */
enum TagByte : uint8_t {
    TB_SPACE = 1, TB_SLASH = 2, TB_GT = 4, TB_EQUALS = 8
};

struct TagBytes {
    uint8_t of[256] = {};
    constexpr TagBytes()
    {
	of[static_cast<unsigned char>(' ')] = TB_SPACE;
	of[static_cast<unsigned char>('\t')] = TB_SPACE;
	of[static_cast<unsigned char>('\n')] = TB_SPACE;
	of[static_cast<unsigned char>('\f')] = TB_SPACE;
	of[static_cast<unsigned char>('\r')] = TB_SPACE;
	of[static_cast<unsigned char>('/')] = TB_SLASH;
	of[static_cast<unsigned char>('>')] = TB_GT;
	of[static_cast<unsigned char>('=')] = TB_EQUALS;
    }
};

inline constexpr TagBytes kTagBytes;

/* The first byte from at (before end) of one of the classes. */
inline const char *
Until(
    const char *at,
    const char *end,
    uint8_t classes)
{
    while (at < end
	    && !(kTagBytes.of[static_cast<unsigned char>(*at)] & classes)) {
	++at;
    }
    return at;
}

/* One attribute of a tag, as written: its name in the case written, and
 * its value without quotes (empty for an attribute without one). */
struct TagAttribute {
    const char *name;
    size_t nameLength;
    const char *value;
    size_t valueLength;
};

/*
 *----------------------------------------------------------------------
 *
 * ReadAttribute --
 *
 *	Reads the attribute that starts at at, a byte before end that is
 *	neither HTML's whitespace nor "/" nor ">": its name (a first "="
 *	belongs to it), up to whitespace, "/", ">" or "="; then, after
 *	whitespace, perhaps "=" and, after whitespace, a value in double or
 *	single quotes, or one without quotes up to whitespace or ">".
 *
 * Results:
 *	Where the reading goes on (the byte after the attribute), with the
 *	attribute in *attribute; null when a quoted value is not closed
 *	before end, its value then the bytes up to end.
 *
 *----------------------------------------------------------------------
 */

inline const char *
ReadAttribute(
    const char *at,
    const char *end,
    TagAttribute *attribute)
{
    attribute->name = at;
    at = Until(at + 1, end, TB_SPACE | TB_SLASH | TB_GT | TB_EQUALS);
    attribute->nameLength = static_cast<size_t>(at - attribute->name);
    while (at < end && IsHtmlSpace(static_cast<unsigned char>(*at))) {
	++at;
    }
    attribute->value = at;
    attribute->valueLength = 0;
    if (at >= end || *at != '=') {
	return at;
    }
    ++at;
    while (at < end && IsHtmlSpace(static_cast<unsigned char>(*at))) {
	++at;
    }
    if (at < end && (*at == '"' || *at == '\'')) {
	const char *close = static_cast<const char *>(
		std::memchr(at + 1, *at, end - at - 1));
	attribute->value = at + 1;
	if (close == nullptr) {
	    attribute->valueLength = static_cast<size_t>(end - at - 1);
	    return nullptr;
	}
	attribute->valueLength = static_cast<size_t>(close - at - 1);
	return close + 1;
    }
    attribute->value = at;
    at = Until(at, end, TB_SPACE | TB_GT);
    attribute->valueLength = static_cast<size_t>(at - attribute->value);
    return at;
}

/* Is the attribute's name the lower-case name, in any case? */
inline bool
AttributeNamed(
    const TagAttribute &attribute,
    const char *name,
    size_t length)
{
    if (attribute.nameLength != length) {
	return false;
    }
    for (size_t k = 0; k < length; ++k) {
	if ((attribute.name[k] | 0x20) != name[k]) {
	    return false;
	}
    }
    return true;
}

#endif /* TAGDELTA_ATTRIBUTES_H */
