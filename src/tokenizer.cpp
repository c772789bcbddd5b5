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
 *	the comparison works on those stretches, and ToList copies each once
 *	into its own string object.
 */

#include "tagdelta.h"

#include <cstring>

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
    auto emit = [&](const unsigned char *stop) {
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

/*
 *----------------------------------------------------------------------
 *
 * ToList --
 *
 *	Splits the text s of the given length into its token list.
 *
 * Results:
 *	TCL_OK with the token list as the interpreter result; TCL_ERROR if
 *	the text has more tokens than a list can hold.
 *
 *----------------------------------------------------------------------
 */

int
ToList(
    TagDeltaInfo *info,
    const char *s,
    Tcl_Size length)
{
    Workspace workspace(WorkspaceHint(static_cast<size_t>(length) / 6));
    Workspace *ws = &workspace;
    const TokenList &tokens = ws->a;
    SplitTokens(s, length, &ws->a);
    if (tokens.size() > kMaxElements) {
	Tcl_SetObjResult(info->interp, Tcl_NewStringObj(
		"text s has too many tokens for a list", -1));
	Tcl_SetErrorCode(info->interp, "TAGDELTA", "LIMIT", "s", nullptr);
	return TCL_ERROR;
    }
    std::pmr::vector<Tcl_Obj *> &items = ws->items;
    items.resize(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
	items[k] = Tcl_NewStringObj(tokens[k].bytes, tokens[k].length);
    }
    Tcl_SetObjResult(info->interp,
	    Tcl_NewListObj(static_cast<Tcl_Size>(items.size()), items.data()));
    return TCL_OK;
}
