/*
 * tokenizer.cpp --
 *
 *	Cuts an HTML text into the tokens on which the comparison works. A
 *	tag, from its "<" to the next ">", is one token. Outside tags the
 *	text is cut after every whitespace byte, so that a word and the one
 *	whitespace byte after it form a token and every further whitespace
 *	byte of a run is a token of its own. Every byte lands in exactly one
 *	token: the tokens joined in order give back the text.
 *
 *	The cut is one left-to-right pass with two modes (inside a tag or
 *	not) and no look-ahead. Each token is copied once, straight from the
 *	text into its own string object: a token is always a contiguous
 *	stretch of the text, so no intermediate buffer is needed.
 */

#include "tagdelta.h"

#include <cstring>

namespace {

/*
 * Bytes that end a text token: the six whitespace bytes (tab, line feed,
 * vertical tab, form feed, carriage return, space). Classified as unsigned
 * values; no byte from 0x80 up is whitespace.
 */
inline bool
IsWhitespace(
    unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

inline void
Emit(
    Tcl_Obj *out,
    const char *start,
    const char *end)
{
    Tcl_ListObjAppendElement(nullptr, out,
	    Tcl_NewStringObj(start, static_cast<Tcl_Size>(end - start)));
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ToList --
 *
 *	Splits the text s of the given length into its token list. A raw
 *	NUL byte is an ordinary non-whitespace byte.
 *
 * Results:
 *	Always TCL_OK; the token list is the interpreter result.
 *
 *----------------------------------------------------------------------
 */

int
ToList(
    TagDeltaInfo *info,
    const char *s,
    Tcl_Size length)
{
    Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
    const char *end = s + length;
    const char *token = s;	/* Start of the token being read. */
    const char *p = s;

    while (p < end) {
	if (*p == '<') {
	    /* Tag mode: the token runs to the next ">" or the end. */
	    if (p > token) {
		Emit(out, token, p);
	    }
	    token = p;
	    const char *close = static_cast<const char *>(
		    std::memchr(p + 1, '>', static_cast<size_t>(end - p - 1)));
	    if (close == nullptr) {
		p = end;
		break;
	    }
	    p = close + 1;
	    Emit(out, token, p);
	    token = p;
	} else if (IsWhitespace(static_cast<unsigned char>(*p))) {
	    ++p;
	    Emit(out, token, p);
	    token = p;
	} else {
	    ++p;
	}
    }
    if (p > token) {
	Emit(out, token, p);
    }
    Tcl_SetObjResult(info->interp, out);
    return TCL_OK;
}
