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
 *	not) and no look-ahead. A token is always a contiguous stretch of the
 *	text, so the splitter only records where each one starts and ends;
 *	the comparison works on those stretches, and ToList (lists.cpp)
 *	copies each once into its own string object.
 */

#include "tagdelta.h"

#include <algorithm>
#include <cstring>

namespace {

/*
 * CountTokens --
 *
 *	The number of tokens that SplitTokens cuts the bytes [p, end) into,
 *	by the same rule; p is the start of a token, where the cut depends on
 *	nothing before it.
 */
size_t
CountTokens(
    const unsigned char *p,
    const unsigned char *end)
{
    size_t count = 0;
    const unsigned char *token = p;
    while (p < end) {
	while (p < end && *p != '<' && !IsWhitespaceByte(*p)) {
	    ++p;
	}
	if (p == end) {
	    break;
	}
	if (*p != '<') {
	    token = ++p;
	    ++count;
	    continue;
	}
	if (p > token) {
	    ++count;
	}
	while (++p < end && *p != '>') {
	}
	if (p == end) {
	    token = p;
	    ++count;
	    break;
	}
	token = ++p;
	++count;
    }
    return count + (p > token ? 1 : 0);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SplitTokens --
 *
 *	Cuts the text s of the given length into tokens, each a stretch of
 *	the text. A raw NUL byte is an ordinary non-whitespace byte.
 *
 *----------------------------------------------------------------------
 */

void
SplitTokens(
    const char *s,
    Tcl_Size length,
    TokenList *tokens)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    const unsigned char *end = p + length;
    const unsigned char *token = p;	/* Start of the token being read. */
    bool regrown = false;
    auto emit = [&](const unsigned char *stop) {
	if (tokens->size() == tokens->capacity()) {
	    /* More tokens than the estimate. The list does not double,
	     * which could leave it with twice the room it needs (and holds
	     * both buffers while it copies): it makes room for the rest at
	     * the density read so far (an eighth more, at most a token a
	     * byte), and should that be too little, for exactly the rest,
	     * counted. */
	    const size_t done = tokens->size();
	    const size_t left = static_cast<size_t>(end - token);
	    size_t more;
	    if (!regrown) {
		const size_t read = static_cast<size_t>(
			token - reinterpret_cast<const unsigned char *>(s));
		more = static_cast<size_t>(static_cast<double>(done) * 1.125
			/ static_cast<double>(read > 0 ? read : 1)
			* static_cast<double>(left)) + 16;
		more = std::min(more, left + 1);
		regrown = true;
	    } else {
		more = CountTokens(token, end);
	    }
	    tokens->reserve(done + more);
	}
	tokens->push_back({reinterpret_cast<const char *>(token),
		static_cast<Tcl_Size>(stop - token)});
	token = stop;
    };

    tokens->clear();
    /* HTML has a token per 5 to 10 bytes; more is made room for when
     * needed. */
    tokens->reserve(static_cast<size_t>(length / 6) + 16);
    while (p < end) {
	/* Text mode: ordinary bytes up to "<" or a whitespace byte. */
	while (p < end && *p != '<' && !IsWhitespaceByte(*p)) {
	    ++p;
	}
	if (p == end) {
	    break;
	}
	if (*p != '<') {
	    emit(++p);
	    continue;
	}
	/* Tag mode: the token runs to the next ">" or the end. */
	if (p > token) {
	    emit(p);
	}
	while (++p < end && *p != '>') {
	}
	if (p == end) {
	    break;
	}
	emit(++p);
    }
    if (p > token) {
	emit(p);
    }
}
