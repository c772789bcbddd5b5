/*
 * markup.cpp --
 *
 *	The marked-up comparison: the new text with removed runs between
 *	"<del>" and "</del>" and added runs between "<ins>" and "</ins>", or
 *	only the changes with " ... " for each unchanged stretch.
 *
 *	A run is not wrapped in one pair of marks: the marks open and close
 *	around stretches of content only, so that a mark never encloses a
 *	structural tag (paragraphs, lists, links, bold, emphasis) and never
 *	opens on a token that is only whitespace.
 */

#include "tagdelta.h"

#include <cstring>

namespace {

/* Appends a mark; an empty one writes nothing. */
inline void
PutMark(
    Output *out,
    const char *mark)
{
    Put(out, mark, std::strlen(mark));
}

/*
 * Refuses a text with a raw NUL byte, which no token index can hold, and
 * a text longer than the offsets of the HTML reader reach (only a Tcl 9
 * value can be that long).
 */
int
CheckText(
    Tcl_Interp *interp,
    Tcl_Obj *text,
    const char *name)
{
    Tcl_Size length;
    const char *bytes = Tcl_GetStringFromObj(text, &length);
    if (static_cast<size_t>(length) > kMaxTextBytes) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s is too large to compare", name));
	return TCL_ERROR;
    }
    if (std::memchr(bytes, '\0', length) != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s holds a NUL byte", name));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/* Refuses a text with more tokens than a list can hold. */
int
CheckTokens(
    Tcl_Interp *interp,
    const TokenList &tokens,
    const char *name)
{
    if (tokens.size() > kMaxElements) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s is too large to compare", name));
	return TCL_ERROR;
    }
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * IsTag --
 *
 *	Is the token s (of the given length) one of the structural tags that
 *	marks never enclose? Twelve exact tags, and paragraph and link tags
 *	with attributes ("<p " and "<a " followed by anything up to the
 *	final ">").
 *
 * Results:
 *	1 or 0.
 *
 *----------------------------------------------------------------------
 */

int
IsTag(
    const char *s,
    Tcl_Size length)
{
    static const char *const exact[] = {
	"<p>", "<ul>", "<li>", "<ol>", "<a>", "</a>", "</ul>", "</ol>",
	"<b>", "</b>", "<em>", "</em>"
    };
    if (length <= 2 || s[0] != '<' || s[length - 1] != '>') {
	return 0;
    }
    for (const char *tag : exact) {
	if (static_cast<size_t>(length) == std::strlen(tag)
		&& std::memcmp(s, tag, length) == 0) {
	    return 1;
	}
    }
    if (std::memcmp(s, "<p ", 3) == 0 || std::memcmp(s, "<a ", 3) == 0) {
	return 1;
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * EmptyTrimmed --
 *
 *	Is the token s (of the given length) empty or made of whitespace
 *	bytes only?
 *
 * Results:
 *	1 or 0.
 *
 *----------------------------------------------------------------------
 */

int
EmptyTrimmed(
    const char *s,
    Tcl_Size length)
{
    for (Tcl_Size k = 0; k < length; ++k) {
	if (!IsWhitespaceByte(static_cast<unsigned char>(s[k]))) {
	    return 0;
	}
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * TaggedOutput --
 *
 *	Appends the tokens start to end (inclusive) to out, opening starttag
 *	before the first content token of each stretch and closing endtag
 *	before a structural tag and after the run. An empty mark writes
 *	nothing but still opens or closes the stretch. Positions outside the
 *	list are passed over.
 *
 *----------------------------------------------------------------------
 */

void
TaggedOutput(
    Output *out,
    const TokenList &tokens,
    int start,
    int end,
    const char *starttag,
    const char *endtag)
{
    int intag = 0;
    const int n = static_cast<int>(tokens.size());
    for (int k = start; k <= end; ++k) {
	if (k < 0 || k >= n) {
	    continue;
	}
	const TokenText &t = tokens[k];
	if (IsTag(t.bytes, t.length)) {
	    if (intag) {
		PutMark(out, endtag);
		intag = 0;
	    }
	} else if (!intag && !EmptyTrimmed(t.bytes, t.length)) {
	    PutMark(out, starttag);
	    intag = 1;
	}
	Put(out, t.bytes, t.length);
    }
    if (intag) {
	PutMark(out, endtag);
    }
}

namespace {

/* What the text of a comparison is written from. */
struct Comparison {
    const TokenList *a, *b;
    const std::pmr::vector<Opcode> *opcodes;
    int changesOnly;
};

/*
 * The marked-up text of a comparison: for each change what was removed,
 * then what was added; for each unchanged stretch the tokens of the new
 * text, or " ... ".
 */
void
WriteComparison(
    Output *out,
    const void *clientData)
{
    const Comparison *c = static_cast<const Comparison *>(clientData);
    const TokenList &a = *c->a, &b = *c->b;
    for (const Opcode &op : *c->opcodes) {
	switch (op.tag) {
	case OP_REPLACE:
	    TaggedOutput(out, a, op.i1, op.i2 - 1, "<del>", "</del>");
	    TaggedOutput(out, b, op.j1, op.j2 - 1, "<ins>", "</ins>");
	    break;
	case OP_DELETE:
	    TaggedOutput(out, a, op.i1, op.i2 - 1, "<del>", "</del>");
	    break;
	case OP_INSERT:
	    TaggedOutput(out, b, op.j1, op.j2 - 1, "<ins>", "</ins>");
	    break;
	case OP_EQUAL:
	    if (c->changesOnly) {
		Put(out, " ... ", 5);
	    } else {
		/* The tokens of an unchanged stretch lie side by side. */
		const TokenText &first = b[op.j1], &last = b[op.j2 - 1];
		Put(out, first.bytes, static_cast<size_t>(
			last.bytes + last.length - first.bytes));
	    }
	    break;
	}
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * TextsHint --
 *
 *	The first block of the working memory of a comparison of s1 and s2:
 *	about one token per six bytes.
 *
 *----------------------------------------------------------------------
 */

size_t
TextsHint(
    Tcl_Obj *s1,
    Tcl_Obj *s2)
{
    Tcl_Size length1, length2;
    Tcl_GetStringFromObj(s1, &length1);
    Tcl_GetStringFromObj(s2, &length2);
    return WorkspaceHint((static_cast<size_t>(length1) + length2) / 6);
}

/*
 *----------------------------------------------------------------------
 *
 * MatchTexts --
 *
 *	Splits the old text s1 and the new text s2 into ws->a and ws->b and
 *	finds the edit operations that turn the first into the second.
 *
 *	The tokens stay stretches of the two texts, and the blocks and edit
 *	operations plain arrays: no Tcl object is made per token. The
 *	record's index is brought up to date for the token list of s2
 *	exactly as for a matching-blocks run over that list.
 *
 * Results:
 *	TCL_OK with ws->opcodes; TCL_ERROR with a message if a text holds a
 *	raw NUL byte, if a text has more tokens than a list can hold, or if
 *	the string form of the new text's token list would be too long.
 *
 * Side effects:
 *	The record's index describes the token list of s2.
 *
 *----------------------------------------------------------------------
 */

int
MatchTexts(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    Workspace *ws)
{
    Tcl_Interp *interp = info->interp;
    if (CheckText(interp, s1, "s1") != TCL_OK
	    || CheckText(interp, s2, "s2") != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size length1, length2;
    const char *text1 = Tcl_GetStringFromObj(s1, &length1);
    const char *text2 = Tcl_GetStringFromObj(s2, &length2);
    SplitTokens(text1, length1, &ws->a);
    SplitTokens(text2, length2, &ws->b);
    if (CheckTokens(interp, ws->a, "s1") != TCL_OK
	    || CheckTokens(interp, ws->b, "s2") != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Size blength;
    TclText btext = ListText(ws->b, &blength);
    if (!btext) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"text s2 is too large to compare", -1));
	return TCL_ERROR;
    }
    FindBlocks(info, ws, std::move(btext), blength);
    BlocksToOpcodes(ws->blocks, static_cast<int>(ws->a.size()),
	    static_cast<int>(ws->b.size()), &ws->opcodes);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * HtmlCompare --
 *
 *	Compares the old text s1 with the new text s2 by their tokens.
 *
 * Results:
 *	TCL_OK with the marked-up new text (or, if changesOnly, only its
 *	changes) as the interpreter result; TCL_ERROR as for MatchTexts, or
 *	if the marked-up text would be longer than a Tcl value can be.
 *
 * Side effects:
 *	The record's index describes the token list of s2.
 *
 *----------------------------------------------------------------------
 */

int
HtmlCompare(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    int changesOnly)
{
    Workspace workspace(TextsHint(s1, s2));
    if (MatchTexts(info, s1, s2, &workspace) != TCL_OK) {
	return TCL_ERROR;
    }
    const Comparison comparison = {&workspace.a, &workspace.b,
	&workspace.opcodes, changesOnly};
    return SetWrittenResult(info->interp, WriteComparison, &comparison,
	    "the marked-up text would be too large");
}
