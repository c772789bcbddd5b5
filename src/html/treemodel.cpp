/*
 * treemodel.cpp --
 *
 *	Where in the new text a del may stand, so that the browser keeps it
 *	where it is written and the page is otherwise parsed as before: the
 *	places between the pieces of the text, and inside text, whose parent
 *	element takes phrasing content (not a table, a row, a list, a
 *	definition list, a select and their kind), outside excluded regions
 *	and raw text, and in the body of a whole document.
 *
 *	The parent comes from a simplified model of the browser's tree
 *	builder: a stack of open elements with the end tags it implies (a p
 *	closed by a block, a list item by the next one, cells and rows of
 *	tables, headings), and the formatting elements (b, em, a, ...) that
 *	an early close leaves to be rebuilt. While they wait, only text may
 *	come next without changing the tree: a del would be rebuilt into
 *	them, so a place there is taken only just before text. Nor may a del
 *	come between a pre (or listing) and the line feed that the browser
 *	drops after it.
 *
 *	The model walks the text once; its scope searches look at the top
 *	256 elements only, so that no input makes it slow.
 */

#include "html.h"

namespace {

/* How far down the stack a scope search looks. */
const size_t kScopeDepth = 256;

enum Scope { SCOPE_DEFAULT, SCOPE_BUTTON, SCOPE_LIST_ITEM, SCOPE_TABLE };

struct Open {
    Element element;
    uint32_t name;		/* Hash of the name, for elements not known
				 * by name (EL_OTHER); 0 otherwise. Two such
				 * names may share a hash: then a place for
				 * a del may be judged wrongly, not a mark
				 * be made wrong. */
};

struct TreeModel {
    std::pmr::vector<Open> stack;
    bool inBody;
    bool frameset = false;
    Element raw = EL_NONE;	/* The raw text element we are in. */
    int pending = 0;		/* Formatting elements closed early, which
				 * the parser rebuilds at the next text or
				 * phrasing tag. */

    explicit TreeModel(std::pmr::memory_resource *r)
	: stack(r), inBody(false) {}

    Element
    Current() const
    {
	return stack.empty() ? EL_BODY : stack.back().element;
    }

    static bool
    Same(const Open &o, Element e, uint32_t name)
    {
	return o.element == e && (e != EL_OTHER || o.name == name);
    }

    static bool
    Bounds(Element e, Scope scope)
    {
	const uint32_t f = ElementFlags(e);
	switch (scope) {
	case SCOPE_TABLE:
	    return e == EL_TABLE || e == EL_HTML || e == EL_TEMPLATE;
	case SCOPE_BUTTON:
	    return (f & EF_SCOPE) || e == EL_BUTTON;
	case SCOPE_LIST_ITEM:
	    return (f & EF_SCOPE) || e == EL_OL || e == EL_UL;
	default:
	    return (f & EF_SCOPE) != 0;
	}
    }

    /* Is an open element e (named name) in the given scope? */
    bool
    InScope(Element e, uint32_t name, Scope scope) const
    {
	size_t seen = 0;
	for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	    if (Same(stack[k], e, name)) {
		return true;
	    }
	    if (Bounds(stack[k].element, scope)) {
		return false;
	    }
	}
	return false;
    }

    /* Pops elements up to and including the topmost e; formatting
     * elements popped on the way wait to be rebuilt. */
    void
    PopUntil(Element e, uint32_t name)
    {
	while (!stack.empty()) {
	    const Open top = stack.back();
	    stack.pop_back();
	    if (Same(top, e, name)) {
		return;
	    }
	    if (ElementFlags(top.element) & EF_FORMATTING) {
		++pending;
	    }
	}
    }

    void
    CloseP()
    {
	if (InScope(EL_P, 0, SCOPE_BUTTON)) {
	    PopUntil(EL_P, 0);
	}
    }

    /*
     * Pops back to the table (level 0), to a table section or the table
     * (1), or to a row, a section or the table (2); false, popping
     * nothing, when no table is open in table scope.
     */
    bool
    PopBackTo(int level)
    {
	size_t seen = 0;
	for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	    const Element e = stack[k].element;
	    const bool section = e == EL_TBODY || e == EL_THEAD || e == EL_TFOOT;
	    if (e == EL_TABLE || (level >= 1 && section)
		    || (level >= 2 && e == EL_TR)) {
		while (stack.size() > k + 1) {
		    stack.pop_back();
		}
		return true;
	    }
	    if (e == EL_HTML || e == EL_TEMPLATE) {
		return false;
	    }
	}
	return false;
    }

    void
    Push(Element e, uint32_t name)
    {
	Open &o = stack.emplace_back();	/* See Emit in lexer.cpp. */
	o.element = e;
	o.name = (e == EL_OTHER) ? name : 0;
    }

    void StartTag(const HtmlUnit &u, uint32_t name);
    void EndTag(const HtmlUnit &u, uint32_t name);
};

void
TreeModel::StartTag(
    const HtmlUnit &u,
    uint32_t name)
{
    const Element e = u.name;
    const uint32_t f = ElementFlags(e);
    if (f & EF_RAW) {
	raw = e;
	if (e == EL_PLAINTEXT || e == EL_XMP) {
	    CloseP();
	}
	return;
    }
    if (e == EL_HTML || e == EL_HEAD || e == EL_BODY) {
	return;
    }
    if (e == EL_FRAMESET) {
	frameset = true;
	return;
    }
    if (f & EF_VOID) {
	if (f & EF_CLOSES_P) {
	    CloseP();
	} else if (f & EF_INLINE) {
	    pending = 0;
	}
	return;
    }
    if (f & EF_EXCLUDED) {
	if (e == EL_SELECT || e == EL_INS || e == EL_DEL) {
	    pending = 0;
	}
	if ((e == EL_SVG || e == EL_MATH) && (u.flags & UF_SELF_CLOSING)) {
	    return;
	}
	Push(e, name);
	return;
    }
    if (f & EF_CLOSES_P) {
	CloseP();
	if ((f & EF_HEADING)
		&& (ElementFlags(Current()) & EF_HEADING)) {
	    stack.pop_back();
	}
	Push(e, name);
	return;
    }
    switch (e) {
    case EL_LI:
    case EL_DD:
    case EL_DT: {
	/* The open item of the same kind closes, unless a special element
	 * other than address, div and p stands above it. */
	size_t seen = 0;
	for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	    const Element n = stack[k].element;
	    const bool item = (e == EL_LI) ? n == EL_LI
		    : (n == EL_DD || n == EL_DT);
	    if (item) {
		PopUntil(n, 0);
		break;
	    }
	    if ((ElementFlags(n) & EF_SPECIAL) && n != EL_ADDRESS
		    && n != EL_DIV && n != EL_P) {
		break;
	    }
	}
	CloseP();
	Push(e, name);
	return;
    }
    case EL_A:
	if (InScope(EL_A, 0, SCOPE_DEFAULT)) {
	    PopUntil(EL_A, 0);
	}
	pending = 0;
	Push(e, name);
	return;
    case EL_NOBR:
	if (InScope(EL_NOBR, 0, SCOPE_DEFAULT)) {
	    PopUntil(EL_NOBR, 0);
	}
	pending = 0;
	Push(e, name);
	return;
    case EL_BUTTON:
	if (InScope(EL_BUTTON, 0, SCOPE_DEFAULT)) {
	    PopUntil(EL_BUTTON, 0);
	}
	pending = 0;
	Push(e, name);
	return;
    case EL_CAPTION:
    case EL_COLGROUP:
    case EL_TBODY:
    case EL_THEAD:
    case EL_TFOOT:
	if (PopBackTo(0)) {
	    Push(e, name);
	}
	return;
    case EL_TR:
	if (PopBackTo(1)) {
	    if (Current() == EL_TABLE) {
		Push(EL_TBODY, 0);
	    }
	    Push(e, name);
	}
	return;
    case EL_TD:
    case EL_TH:
	if (PopBackTo(2)) {
	    if (Current() == EL_TABLE) {
		Push(EL_TBODY, 0);
	    }
	    if (Current() != EL_TR) {
		Push(EL_TR, 0);
	    }
	    Push(e, name);
	}
	return;
    case EL_OPTION:
    case EL_OPTGROUP:
	if (Current() == EL_OPTION) {
	    stack.pop_back();
	}
	pending = 0;
	Push(e, name);
	return;
    default:
	pending = 0;
	Push(e, name);
	return;
    }
}

void
TreeModel::EndTag(
    const HtmlUnit &u,
    uint32_t name)
{
    const Element e = u.name;
    const uint32_t f = ElementFlags(e);
    if (raw != EL_NONE) {
	if (e == raw) {
	    raw = EL_NONE;
	}
	return;
    }
    /* The end tag of the element on top: what every rule below does then.
     * (html, head, body and br are never on the stack.) */
    if (!stack.empty() && Same(stack.back(), e, name)) {
	stack.pop_back();
	return;
    }
    if (u.flags & UF_CLOSES_REGION) {
	PopUntil(e, name);
	return;
    }
    switch (e) {
    case EL_HTML:
    case EL_HEAD:
    case EL_BODY:
	return;
    case EL_BR:
	pending = 0;		/* Taken as <br>. */
	return;
    case EL_P:
	CloseP();
	return;
    case EL_LI:
	if (InScope(EL_LI, 0, SCOPE_LIST_ITEM)) {
	    PopUntil(EL_LI, 0);
	}
	return;
    default:
	break;
    }
    if (f & EF_HEADING) {
	size_t seen = 0;
	for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	    const Element n = stack[k].element;
	    if (ElementFlags(n) & EF_HEADING) {
		PopUntil(n, 0);
		return;
	    }
	    if (Bounds(n, SCOPE_DEFAULT)) {
		return;
	    }
	}
	return;
    }
    if (e == EL_TR || e == EL_TD || e == EL_TH || e == EL_TBODY
	    || e == EL_THEAD || e == EL_TFOOT || e == EL_TABLE
	    || e == EL_CAPTION || e == EL_COLGROUP) {
	if (InScope(e, 0, SCOPE_TABLE)) {
	    PopUntil(e, 0);
	}
	return;
    }
    if (f & EF_FORMATTING) {
	if (InScope(e, 0, SCOPE_DEFAULT)) {
	    PopUntil(e, 0);
	} else if (pending > 0) {
	    --pending;		/* It leaves the elements to rebuild. */
	}
	return;
    }
    /* Any other end tag closes the topmost element of its name, unless a
     * special element stands above it. */
    size_t seen = 0;
    for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	if (Same(stack[k], e, name)) {
	    PopUntil(e, name);
	    return;
	}
	if (ElementFlags(stack[k].element) & EF_SPECIAL) {
	    return;
	}
    }
}

/*
 * Is the text a whole document: does it begin, after whitespace and
 * comments, with a doctype, or with html, head or an element that belongs
 * in the head?
 */
bool
IsDocument(
    const UnitList &units)
{
    for (const HtmlUnit &u : units) {
	switch (u.kind) {
	case UNIT_TEXT:
	    if (u.flags & UF_WORDS) {
		return false;
	    }
	    break;
	case UNIT_COMMENT:
	    break;
	case UNIT_DECL:
	    if (u.flags & UF_DOCTYPE) {
		return true;
	    }
	    break;
	case UNIT_START:
	    return (ElementFlags(u.name) & EF_IN_HEAD) != 0;
	default:
	    return false;
	}
    }
    return false;
}

/*
 * Does piece u (ending at byte end) leave the tokenizer inside something
 * when the text ends there: a tag or a declaration without its ">", a
 * comment without its end, raw text without its end tag? Whatever came
 * after it would be read as part of it.
 */
bool
OpenAtEnd(
    const char *text,
    const HtmlUnit &u,
    uint32_t end)
{
    const char *p = text + u.start;
    const uint32_t length = end - u.start;
    switch (u.kind) {
    case UNIT_DROPPED:
	return !(length == 3 && p[1] == '/' && p[2] == '>');
    case UNIT_DECL:
	return p[length - 1] != '>';
    case UNIT_COMMENT:
	if (length == 5 || (length == 6 && p[4] == '-')) {
	    return p[length - 1] != '>';	/* "<!-->" and "<!--->". */
	}
	return !(length >= 7 && p[length - 1] == '>'
		&& ((p[length - 2] == '-' && p[length - 3] == '-')
		|| (p[length - 2] == '!' && p[length - 3] == '-'
		&& p[length - 4] == '-')));
    case UNIT_RAW:
	return true;
    case UNIT_START:
	return (ElementFlags(u.name) & EF_RAW) != 0;
    default:
	return false;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindMarkablePlaces --
 *
 *	Marks the pieces of the text (as ScanHtml cut them) before which a
 *	del may stand (UF_OK_BEFORE), the text pieces inside which it may
 *	stand, at the boundaries of its tokens (UF_OK_INSIDE), and the
 *	pieces before which one would at least be read as a del, though the
 *	tree might not keep it there (UF_CLEAN_BEFORE).
 *
 *----------------------------------------------------------------------
 */

void
FindMarkablePlaces(
    const char *text,
    UnitList *units)
{
    TreeModel model(units->get_allocator().resource());
    model.inBody = !IsDocument(*units);
    Element previousStart = EL_NONE;
    /* Whether a del may stand where the model now is, outside excluded
     * regions: it changes only at tags, so it is worked out there. */
    auto insideNow = [&model]() {
	return model.inBody && !model.frameset && model.raw == EL_NONE
		&& !(ElementFlags(model.Current()) & EF_NO_MARK);
    };
    bool inside = insideNow();
    HtmlUnit *u = units->data();
    HtmlUnit *const last = u + units->size();
    for (; u < last; ++u) {
	const uint8_t regions = u->flags & (UF_EXCLUDED | UF_CLOSES_REGION);
	if (u->kind == UNIT_TEXT) {
	    /* A document's body begins at the first text with words, if no
	     * tag began it before. */
	    if (!model.inBody && !model.frameset && (u->flags & UF_WORDS)) {
		model.inBody = true;
		inside = insideNow();
	    }
	    if (!regions) {
		const bool afterPre = (previousStart == EL_PRE
			|| previousStart == EL_LISTING)
			&& (text[u->start] == '\n' || text[u->start] == '\r');
		u->flags |= UF_CLEAN_BEFORE;
		if (inside) {
		    u->flags |= UF_OK_INSIDE | (afterPre ? 0 : UF_OK_BEFORE);
		}
	    }
	    if (model.inBody) {
		model.pending = 0;
	    }
	    previousStart = EL_NONE;
	    continue;
	}

	const bool openBefore = u->kind == UNIT_END && u > units->data()
		&& OpenAtEnd(text, u[-1], u->start);
	/* ... or at the first tag that cannot stand in its head. */
	if (!model.inBody && !model.frameset && u->kind == UNIT_START
		&& !(ElementFlags(u->name) & EF_IN_HEAD)
		&& u->name != EL_FRAMESET && u->name != EL_BODY) {
	    model.inBody = true;
	    inside = insideNow();
	}
	const bool afterPre = (previousStart == EL_PRE
		|| previousStart == EL_LISTING) && u->kind != UNIT_END
		&& (text[u->start] == '\n' || text[u->start] == '\r');
	if (inside && !regions && !afterPre && !openBefore
		&& model.pending == 0) {
	    u->flags |= UF_OK_BEFORE;
	}
	if (model.raw == EL_NONE && u->kind != UNIT_RAW && !openBefore
		&& !regions) {
	    u->flags |= UF_CLEAN_BEFORE;
	}

	previousStart = EL_NONE;
	if (u->kind == UNIT_START) {
	    if ((u->flags & UF_EXCLUDED) && model.raw == EL_NONE) {
		continue;	/* Inside a region: not our business. */
	    }
	    if (model.raw == EL_NONE) {
		model.StartTag(*u, u->nameHash);
		previousStart = u->name;
	    }
	    if (u->name == EL_BODY) {
		model.inBody = true;
	    }
	    inside = insideNow();
	} else if (u->kind == UNIT_ENDTAG) {
	    if ((u->flags & UF_EXCLUDED) && model.raw == EL_NONE) {
		continue;
	    }
	    model.EndTag(*u, u->nameHash);
	    inside = insideNow();
	}
    }
}
