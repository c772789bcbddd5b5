/*
 * htmlcontext.cpp --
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
				 * by name (EL_OTHER); 0 otherwise. */
};

struct TreeModel {
    const char *text;
    std::pmr::vector<Open> stack;
    bool inBody;
    bool frameset = false;
    Element raw = EL_NONE;	/* The raw text element we are in. */
    int pending = 0;		/* Formatting elements closed early, which
				 * the parser rebuilds at the next text or
				 * phrasing tag. */

    TreeModel(const char *t, std::pmr::memory_resource *r)
	: text(t), stack(r), inBody(false) {}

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

    /* Pops back to the given table element, or does nothing when none is
     * open in table scope. */
    bool
    PopBackTo(std::initializer_list<Element> targets)
    {
	size_t seen = 0;
	for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	    for (Element t : targets) {
		if (stack[k].element == t) {
		    while (stack.size() > k + 1) {
			stack.pop_back();
		    }
		    return true;
		}
	    }
	    if (Bounds(stack[k].element, SCOPE_TABLE)) {
		return false;
	    }
	}
	return false;
    }

    void
    Push(Element e, uint32_t name)
    {
	stack.push_back({e, (e == EL_OTHER) ? name : 0});
    }

    void StartTag(const HtmlUnit &u, uint32_t name);
    void EndTag(const HtmlUnit &u, uint32_t name);
};

/* A hash of the lower-case name of the tag that starts at p ("<" or
 * "</" and the name). */
uint32_t
NameHash(
    const char *p)
{
    p += (p[1] == '/') ? 2 : 1;
    uint32_t h = 2166136261u;
    for (; !IsHtmlSpace(static_cast<unsigned char>(*p)) && *p != '/'
	    && *p != '>'; ++p) {
	unsigned char c = static_cast<unsigned char>(*p);
	if (c >= 'A' && c <= 'Z') {
	    c += 'a' - 'A';
	}
	h = (h ^ c) * 16777619u;
    }
    return h;
}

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
	if (PopBackTo({EL_TABLE})) {
	    Push(e, name);
	}
	return;
    case EL_TR:
	if (PopBackTo({EL_TBODY, EL_THEAD, EL_TFOOT, EL_TABLE})) {
	    if (Current() == EL_TABLE) {
		Push(EL_TBODY, 0);
	    }
	    Push(e, name);
	}
	return;
    case EL_TD:
    case EL_TH:
	if (PopBackTo({EL_TR, EL_TBODY, EL_THEAD, EL_TFOOT, EL_TABLE})) {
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

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindMarkablePlaces --
 *
 *	Marks the pieces of the text (as ScanHtml cut them) before which a
 *	del may stand (UF_OK_BEFORE), and the text pieces inside which it
 *	may stand, at the boundaries of its tokens (UF_OK_INSIDE).
 *
 *----------------------------------------------------------------------
 */

void
FindMarkablePlaces(
    const char *text,
    UnitList *units)
{
    TreeModel model(text, units->get_allocator().resource());
    model.inBody = !IsDocument(*units);
    Element previousStart = EL_NONE;
    for (HtmlUnit &u : *units) {
	/* A document's body begins at <body>, or at the first text or tag
	 * that cannot stand in its head. */
	if (!model.inBody && !model.frameset
		&& ((u.kind == UNIT_TEXT && (u.flags & UF_WORDS))
		|| (u.kind == UNIT_START
		&& !(ElementFlags(u.name) & EF_IN_HEAD)
		&& u.name != EL_FRAMESET && u.name != EL_BODY))) {
	    model.inBody = true;
	}
	const bool inside = model.inBody && !model.frameset
		&& model.raw == EL_NONE
		&& !(u.flags & (UF_EXCLUDED | UF_CLOSES_REGION))
		&& !(ElementFlags(model.Current()) & EF_NO_MARK);
	const bool afterPre = (previousStart == EL_PRE
		|| previousStart == EL_LISTING) && u.kind != UNIT_END
		&& (text[u.start] == '\n' || text[u.start] == '\r');
	if (inside && !afterPre && (model.pending == 0 || u.kind == UNIT_TEXT)) {
	    u.flags |= UF_OK_BEFORE;
	}
	if (inside && u.kind == UNIT_TEXT) {
	    u.flags |= UF_OK_INSIDE;
	}

	previousStart = EL_NONE;
	switch (u.kind) {
	case UNIT_TEXT:
	    if (model.inBody) {
		model.pending = 0;
	    }
	    break;
	case UNIT_START:
	    if ((u.flags & UF_EXCLUDED) && model.raw == EL_NONE) {
		break;		/* Inside a region: not our business. */
	    }
	    if (model.raw == EL_NONE) {
		model.StartTag(u, u.name == EL_OTHER ? NameHash(text + u.start) : 0);
		previousStart = u.name;
	    }
	    if (u.name == EL_BODY) {
		model.inBody = true;
	    }
	    break;
	case UNIT_ENDTAG:
	    if ((u.flags & UF_EXCLUDED) && model.raw == EL_NONE) {
		break;
	    }
	    model.EndTag(u, u.name == EL_OTHER ? NameHash(text + u.start) : 0);
	    break;
	default:
	    break;
	}
    }
}
