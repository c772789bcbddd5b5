/*
 * landmarks.cpp --
 *
 *	"tagdelta landmarks": the places of an HTML text where a page's parts
 *	begin and end, as the browser's tokenizer (lexer.cpp) and tree
 *	builder (treemodel.cpp) find them, for a caller that puts markup of
 *	its own into the page: a stylesheet into the head, a bar at the end
 *	of the body. They are read from the pieces of the text, never by
 *	pattern, so that a text that looks like a tag inside an attribute
 *	value, a comment, raw text (script, style, title, textarea...) or an
 *	excluded region (template, svg...) is never taken for one.
 *
 *	Each place is a character index into the text, as Tcl's string
 *	commands count them, or -1 where the text has none:
 *
 *	  afterDoctype		just after the doctype that opens a whole
 *				document (after whitespace and comments only)
 *	  afterHtmlTag		just after the first html start tag before
 *				the body begins
 *	  afterHeadTag		just after the first head start tag before
 *				the body begins
 *	  beforeHeadEndTag	at the first head end tag before the body
 *				begins
 *	  beforeBody		where the body begins, whether a body tag, the
 *				first text with words or the first tag that
 *				cannot stand in the head begins it: where the
 *				head, implied or not, ends; 0 for a text that
 *				is no whole document, whose body is all of it
 *	  beforeBodyEndTag	at the last body end tag
 *	  beforeHtmlEndTag	at the last html end tag
 *
 *	The end tags are those outside excluded regions, and every place is
 *	one where the tokenizer reads plain text: markup put there is read
 *	as markup. With them, "document" is 1 for a whole document (the rule
 *	that markup keeps its marks out of the head by, IsDocument), and
 *	"openAtEnd" is 1 when the text ends inside something (a tag, a
 *	comment, raw text, an excluded region) that would swallow what is
 *	appended to it.
 */

#include "html.h"

#include <algorithm>

namespace {

/* The places, in the order of the result. */
enum Landmark {
    LM_AFTER_DOCTYPE, LM_AFTER_HTML_TAG, LM_AFTER_HEAD_TAG,
    LM_BEFORE_HEAD_END_TAG, LM_BEFORE_BODY, LM_BEFORE_BODY_END_TAG,
    LM_BEFORE_HTML_END_TAG, LM_COUNT
};

const char *const kLandmarkNames[LM_COUNT] = {
    "afterDoctype", "afterHtmlTag", "afterHeadTag", "beforeHeadEndTag",
    "beforeBody", "beforeBodyEndTag", "beforeHtmlEndTag"
};

/* No such place. */
const uint32_t kNowhere = UINT32_MAX;

/*
 *----------------------------------------------------------------------
 *
 * FindLandmarks --
 *
 *	The byte offsets of the places of the text, cut into units and
 *	marked by FindMarkablePlaces, whose body begins at unit bodyAt
 *	(SIZE_MAX for never).
 *
 * Results:
 *	The offsets in at, kNowhere for a place the text has not.
 *
 *----------------------------------------------------------------------
 */

void
FindLandmarks(
    const char *text,
    const UnitList &units,
    size_t bodyAt,
    uint32_t at[LM_COUNT])
{
    std::fill(at, at + LM_COUNT, kNowhere);
    bool prologue = true;	/* Only whitespace and comments so far. */
    for (size_t k = 0; k + 1 < units.size(); ++k) {
	const HtmlUnit &u = units[k];
	const uint32_t next = units[k + 1].start;
	const bool clean = (u.flags & UF_CLEAN_BEFORE) != 0;
	const bool excluded = (u.flags & UF_EXCLUDED) != 0;
	if (prologue && u.kind == UNIT_DECL && (u.flags & UF_DOCTYPE)
		&& text[next - 1] == '>'
		&& (units[k + 1].flags & UF_CLEAN_BEFORE)) {
	    at[LM_AFTER_DOCTYPE] = next;
	}
	prologue = prologue && (u.kind == UNIT_COMMENT
		|| (u.kind == UNIT_TEXT && !(u.flags & UF_WORDS)));
	if (!clean || excluded) {
	    continue;
	}
	if (k < bodyAt && u.kind == UNIT_START
		&& (units[k + 1].flags & UF_CLEAN_BEFORE)) {
	    Landmark after = (u.name == EL_HTML) ? LM_AFTER_HTML_TAG
		    : (u.name == EL_HEAD) ? LM_AFTER_HEAD_TAG : LM_COUNT;
	    if (after != LM_COUNT && at[after] == kNowhere) {
		at[after] = next;
	    }
	}
	if (u.kind != UNIT_ENDTAG) {
	    continue;
	}
	if (k < bodyAt && u.name == EL_HEAD
		&& at[LM_BEFORE_HEAD_END_TAG] == kNowhere) {
	    at[LM_BEFORE_HEAD_END_TAG] = u.start;
	} else if (u.name == EL_BODY) {
	    at[LM_BEFORE_BODY_END_TAG] = u.start;
	} else if (u.name == EL_HTML) {
	    at[LM_BEFORE_HTML_END_TAG] = u.start;
	}
    }
    if (bodyAt < units.size() && (units[bodyAt].flags & UF_CLEAN_BEFORE)) {
	at[LM_BEFORE_BODY] = units[bodyAt].start;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CharacterIndices --
 *
 *	Turns the byte offsets of at (into the string form text) into
 *	character indices, as Tcl's string commands count characters;
 *	kNowhere stays.
 *
 *----------------------------------------------------------------------
 */

void
CharacterIndices(
    const char *text,
    uint32_t at[LM_COUNT],
    Tcl_WideInt indices[LM_COUNT])
{
    int order[LM_COUNT];
    for (int k = 0; k < LM_COUNT; ++k) {
	order[k] = k;
    }
    std::sort(order, order + LM_COUNT, [&](int x, int y) {
	return at[x] < at[y];
    });
    uint32_t byte = 0;
    Tcl_WideInt chars = 0;
    for (int k : order) {
	if (at[k] == kNowhere) {
	    indices[k] = -1;
	    continue;
	}
	chars += Tcl_NumUtfChars(text + byte,
		static_cast<Tcl_Size>(at[k] - byte));
	byte = at[k];
	indices[k] = chars;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ScanTextArgument --
 *
 *	Reads the text s that a subcommand takes alone (no second text to
 *	align it with): its bytes, and its pieces as the lexer cuts them
 *	byte by byte, in the workspace's tables.
 *
 * Results:
 *	TCL_OK with *text, *length and units set; TCL_ERROR with the error
 *	code {TAGDELTA LIMIT s} for a text longer than the offsets of the
 *	HTML reader reach (only a Tcl 9 value can be so long).
 *
 *----------------------------------------------------------------------
 */

int
ScanTextArgument(
    Tcl_Interp *interp,
    Tcl_Obj *s,
    Workspace *workspace,
    const char **text,
    size_t *length,
    UnitList *units)
{
    Tcl_Size size;
    *text = Tcl_GetStringFromObj(s, &size);
    if (static_cast<size_t>(size) >= kMaxTextBytes) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"text s is too large to read", -1));
	Tcl_SetErrorCode(interp, "TAGDELTA", "LIMIT", "s", nullptr);
	return TCL_ERROR;
    }
    *length = static_cast<size_t>(size);
    /* With no tokens, the scan reads the whole text byte by byte. */
    TokenList noTokens(&workspace->arena);
    std::pmr::vector<uint32_t> noKinds(&workspace->arena);
    ScanHtml(*text, *length, noTokens, nullptr, &noKinds, nullptr, units);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * HtmlLandmarks --
 *
 *	The places of the text described at the top of this file.
 *
 * Results:
 *	TCL_OK with the dictionary {document B afterDoctype I ...
 *	openAtEnd B} as the interpreter result; TCL_ERROR with the error
 *	code {TAGDELTA LIMIT s} for a text longer than the offsets of the
 *	HTML reader reach (only a Tcl 9 value can be so long).
 *
 *----------------------------------------------------------------------
 */

int
HtmlLandmarks(
    TagDeltaInfo *info,
    Tcl_Obj *s)
{
    Workspace workspace(WorkspaceHint(0));
    UnitList units(workspace.tables);
    const char *text;
    size_t length;
    if (ScanTextArgument(info->interp, s, &workspace, &text, &length,
	    &units) != TCL_OK) {
	return TCL_ERROR;
    }
    size_t bodyAt;
    FindMarkablePlaces(text, &units, nullptr, &bodyAt);
    uint32_t at[LM_COUNT];
    FindLandmarks(text, units, bodyAt, at);
    Tcl_WideInt indices[LM_COUNT];
    CharacterIndices(text, at, indices);

    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    auto add = [&](const char *name, Tcl_WideInt value) {
	Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(name, -1));
	Tcl_ListObjAppendElement(nullptr, result, Tcl_NewWideIntObj(value));
    };
    add("document", IsDocument(units) ? 1 : 0);
    for (int k = 0; k < LM_COUNT; ++k) {
	add(kLandmarkNames[k], indices[k]);
    }
    add("openAtEnd", (units.back().flags & UF_CLEAN_BEFORE) ? 0 : 1);
    Tcl_SetObjResult(info->interp, result);
    return TCL_OK;
}
