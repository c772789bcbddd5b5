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

/* Whitespace as the tokenizer knows it: 0x09 to 0x0D and space. */
inline bool
IsWhitespace(
    unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

inline void
Append(
    Tcl_Obj *out,
    const char *s)
{
    if (*s != '\0') {
	Tcl_AppendToObj(out, s, static_cast<Tcl_Size>(std::strlen(s)));
    }
}

/* Refuses a text with a raw NUL byte, which no token index can hold. */
int
CheckText(
    Tcl_Interp *interp,
    Tcl_Obj *text,
    const char *name)
{
    Tcl_Size length;
    const char *bytes = Tcl_GetStringFromObj(text, &length);
    if (std::memchr(bytes, '\0', length) != nullptr) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"text %s holds a NUL byte", name));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * Holds one reference to a Tcl object for the life of a scope, so that it
 * is released on every path out.
 */
class ObjRef {
public:
    explicit ObjRef(Tcl_Obj *obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
    ~ObjRef() { Tcl_DecrRefCount(obj_); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    Tcl_Obj *get() const { return obj_; }
private:
    Tcl_Obj *obj_;
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * IsTag --
 *
 *	Is the token s one of the structural tags that marks never enclose?
 *	Twelve exact tags, and paragraph and link tags with attributes
 *	("<p " and "<a " followed by anything up to the final ">").
 *
 * Results:
 *	1 or 0.
 *
 *----------------------------------------------------------------------
 */

int
IsTag(
    const char *s)
{
    static const char *const exact[] = {
	"<p>", "<ul>", "<li>", "<ol>", "<a>", "</a>", "</ul>", "</ol>",
	"<b>", "</b>", "<em>", "</em>"
    };
    size_t len = std::strlen(s);
    if (len <= 2 || s[0] != '<' || s[len - 1] != '>') {
	return 0;
    }
    for (const char *tag : exact) {
	if (std::strcmp(s, tag) == 0) {
	    return 1;
	}
    }
    if (std::strncmp(s, "<p ", 3) == 0 || std::strncmp(s, "<a ", 3) == 0) {
	return 1;
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * EmptyTrimmed --
 *
 *	Is the token s empty or made of whitespace bytes only?
 *
 * Results:
 *	1 or 0.
 *
 *----------------------------------------------------------------------
 */

int
EmptyTrimmed(
    const char *s)
{
    for (; *s != '\0'; ++s) {
	if (!IsWhitespace(static_cast<unsigned char>(*s))) {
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
 *	Appends the tokens start to end (inclusive) of list to out, opening
 *	starttag before the first content token of each stretch and closing
 *	endtag before a structural tag and after the run. An empty mark
 *	writes nothing but still opens or closes the stretch.
 *
 *----------------------------------------------------------------------
 */

void
TaggedOutput(
    Tcl_Obj *out,
    Tcl_Obj *list,
    int start,
    int end,
    const char *starttag,
    const char *endtag)
{
    int intag = 0;
    Tcl_Size n;
    Tcl_Obj **tokens;
    if (Tcl_ListObjGetElements(nullptr, list, &n, &tokens) != TCL_OK) {
	return;
    }
    for (int k = start; k <= end; ++k) {
	if (k < 0 || k >= n) {
	    continue;
	}
	Tcl_Size length;
	const char *t = Tcl_GetStringFromObj(tokens[k], &length);
	if (IsTag(t)) {
	    if (intag) {
		Append(out, endtag);
		intag = 0;
	    }
	} else if (!intag && !EmptyTrimmed(t)) {
	    Append(out, starttag);
	    intag = 1;
	}
	Tcl_AppendToObj(out, t, length);
    }
    if (intag) {
	Append(out, endtag);
    }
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
 *	changes) as the interpreter result; TCL_ERROR with the message of
 *	the step that failed.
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
    Tcl_Interp *interp = info->interp;
    if (CheckText(interp, s1, "s1") != TCL_OK
	    || CheckText(interp, s2, "s2") != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(s1, &length);
    if (ToList(info, text, length) != TCL_OK) {
	return TCL_ERROR;
    }
    ObjRef a(Tcl_GetObjResult(interp));
    text = Tcl_GetStringFromObj(s2, &length);
    if (ToList(info, text, length) != TCL_OK) {
	return TCL_ERROR;
    }
    ObjRef b(Tcl_GetObjResult(interp));
    ObjRef out(Tcl_NewStringObj("", 0));

    if (GetOpcodes(info, a.get(), b.get()) != TCL_OK) {
	return TCL_ERROR;
    }
    ObjRef opcodes(Tcl_GetObjResult(interp));
    Tcl_Size nops;
    Tcl_Obj **ops;
    if (Tcl_ListObjGetElements(interp, opcodes.get(), &nops, &ops) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size nb;
    Tcl_Obj **btokens;
    if (Tcl_ListObjGetElements(nullptr, b.get(), &nb, &btokens) != TCL_OK) {
	nb = 0;
    }

    for (Tcl_Size n = 0; n < nops; ++n) {
	Tcl_Size nitems;
	Tcl_Obj **items;
	if (Tcl_ListObjGetElements(interp, ops[n], &nitems, &items) != TCL_OK
		|| nitems != 5) {
	    continue;
	}
	int i1, i2, j1, j2;
	if (Tcl_GetIntFromObj(interp, items[1], &i1) != TCL_OK
		|| Tcl_GetIntFromObj(interp, items[2], &i2) != TCL_OK
		|| Tcl_GetIntFromObj(interp, items[3], &j1) != TCL_OK
		|| Tcl_GetIntFromObj(interp, items[4], &j2) != TCL_OK) {
	    continue;
	}
	const char *tag = Tcl_GetString(items[0]);
	if (std::strcmp(tag, "replace") == 0) {
	    TaggedOutput(out.get(), a.get(), i1, i2 - 1, "<del>", "</del>");
	    TaggedOutput(out.get(), b.get(), j1, j2 - 1, "<ins>", "</ins>");
	} else if (std::strcmp(tag, "delete") == 0) {
	    TaggedOutput(out.get(), a.get(), i1, i2 - 1, "<del>", "</del>");
	} else if (std::strcmp(tag, "insert") == 0) {
	    TaggedOutput(out.get(), b.get(), j1, j2 - 1, "<ins>", "</ins>");
	} else if (std::strcmp(tag, "equal") == 0) {
	    if (changesOnly) {
		Tcl_AppendToObj(out.get(), " ... ", 5);
		continue;
	    }
	    for (int j = j1; j < j2; ++j) {
		if (j >= 0 && j < nb) {
		    Tcl_Size len;
		    const char *t = Tcl_GetStringFromObj(btokens[j], &len);
		    Tcl_AppendToObj(out.get(), t, len);
		}
	    }
	}
    }

    Tcl_SetObjResult(interp, out.get());
    return TCL_OK;
}
