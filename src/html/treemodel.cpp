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
 *
 *	Its procedures follow the tree construction rules of WHATWG HTML's
 *	parsing section (each cited below by the anchor of its rule), one
 *	procedure for each group of rules that the model tells apart, and
 *	all of them read and change
 *	the model only through the few procedures that keep its stack. Two
 *	simplifications run through it: the list of active formatting
 *	elements holds only the elements waiting to be rebuilt (waiting),
 *	which "reconstruct the active formatting elements" opens again; and
 *	the adoption agency algorithm is reduced to popping the element when
 *	it is in scope, or else to taking it off those waiting.
 */

#include "html.h"

#include <algorithm>

namespace {

/* How far down the stack a scope search looks. */
const size_t kScopeDepth = 256;

/* No element of the stack. */
const size_t kNotOpen = SIZE_MAX;

/* How many formatting elements the model keeps waiting to be rebuilt;
 * past that it no longer knows which, and takes it that some always
 * wait (so that rebuilding them costs little on any input). */
const size_t kMaxWaiting = 32;

/* The kinds of "has an element in ... scope" (#has-an-element-in-scope). */
enum Scope { SCOPE_DEFAULT, SCOPE_BUTTON, SCOPE_LIST_ITEM, SCOPE_TABLE };

struct Open {
    Element element;
    uint32_t nameHash;		/* Hash of the name, for elements not known
				 * by name (EL_OTHER); 0 otherwise. Two such
				 * names may share a hash: then a place for
				 * a del may be judged wrongly, not a mark
				 * be made wrong. */
};

/*
 * TreeModel --
 *
 *	The state of the model: changed only by the procedures of this
 *	file above FindMarkablePlaces, read by it through them.
 */
struct TreeModel {
    explicit TreeModel(std::pmr::memory_resource *r) : stack(r), waiting(r) {}

    std::pmr::vector<Open> stack;	/* The stack of open elements
					 * (#stack-of-open-elements), below
					 * the body; the first is the
					 * bottom. */
    bool inBody = false;	/* Past the head: the body has begun. */
    bool frameset = false;	/* A frameset has been seen. */
    Element raw = EL_NONE;	/* The raw text element we are in. */
    std::pmr::vector<Open> waiting;	/* Formatting elements closed early,
					 * oldest first, which the parser
					 * rebuilds at the next text or
					 * phrasing tag. */
    bool waitingLost = false;	/* More than kMaxWaiting waited once. */
    int phrasing = 0;		/* Open elements that are not block
				 * containers (HoldsBlocks): while there
				 * is one, no removed block may stand. */
};

/*
 *----------------------------------------------------------------------
 *
 * HoldsBlocks --
 *
 *	Is e an element inside which a removed block may stand, at some
 *	depth: one that holds flow content, lists or table parts?
 *
 *----------------------------------------------------------------------
 */

bool
HoldsBlocks(
    Element e)
{
    switch (e) {
    case EL_ARTICLE: case EL_ASIDE: case EL_BLOCKQUOTE: case EL_BODY:
    case EL_CAPTION: case EL_CENTER: case EL_DD: case EL_DIV: case EL_DL:
    case EL_FIELDSET: case EL_FIGURE: case EL_FOOTER: case EL_FORM:
    case EL_HEADER: case EL_HTML: case EL_LI: case EL_MAIN: case EL_MENU:
    case EL_NAV: case EL_OL: case EL_SEARCH: case EL_SECTION: case EL_TABLE:
    case EL_TBODY: case EL_TD: case EL_TFOOT: case EL_TH: case EL_THEAD:
    case EL_TR: case EL_UL:
	return true;
    default:
	return false;
    }
}

/*
 * The stack: its walks and changes (#stack-of-open-elements).
 */

/*
 *----------------------------------------------------------------------
 *
 * CurrentNode --
 *
 *	The current node: the element on top, or the body under an empty
 *	stack.
 *
 *----------------------------------------------------------------------
 */

Element
CurrentNode(
    const TreeModel *model)
{
    return model->stack.empty() ? EL_BODY : model->stack.back().element;
}

/*
 *----------------------------------------------------------------------
 *
 * Same --
 *
 *	Is o the element e, and for EL_OTHER of the same name?
 *
 *----------------------------------------------------------------------
 */

bool
Same(
    const Open &o,
    Element e,
    uint32_t nameHash)
{
    return o.element == e && (e != EL_OTHER || o.nameHash == nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * FindOpen --
 *
 *	The walk down the stack that every rule below takes: from the
 *	current node down, the first element that match accepts, unless an
 *	element that stop accepts comes first, within kScopeDepth elements.
 *
 * Results:
 *	The element's index in the stack, or kNotOpen.
 *
 *----------------------------------------------------------------------
 */

template <typename Match, typename Stop>
size_t
FindOpen(
    const TreeModel *model,
    Match match,
    Stop stop)
{
    const std::pmr::vector<Open> &stack = model->stack;
    size_t seen = 0;
    for (size_t k = stack.size(); k-- > 0 && seen++ < kScopeDepth;) {
	if (match(stack[k])) {
	    return k;
	}
	if (stop(stack[k])) {
	    return kNotOpen;
	}
    }
    return kNotOpen;
}

/*
 *----------------------------------------------------------------------
 *
 * EndsScope --
 *
 *	Does element e end the given scope (#has-an-element-in-scope, and
 *	the list item, button and table scopes that follow it)?
 *
 *----------------------------------------------------------------------
 */

bool
EndsScope(
    Element e,
    Scope scope)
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

/*
 *----------------------------------------------------------------------
 *
 * HasElementInScope --
 *
 *	"Has an element in scope", "in button scope", "in list item
 *	scope", "in table scope": is an open element e in the given kind
 *	of scope? (Only known elements are looked for so.)
 *
 *----------------------------------------------------------------------
 */

bool
HasElementInScope(
    const TreeModel *model,
    Element e,
    Scope scope)
{
    return FindOpen(model,
	    [=](const Open &o) { return Same(o, e, 0); },
	    [=](const Open &o) { return EndsScope(o.element, scope); })
	    != kNotOpen;
}

/*
 *----------------------------------------------------------------------
 *
 * Push --
 *
 *	Inserts an HTML element for a start tag: pushes it.
 *
 *----------------------------------------------------------------------
 */

void
Push(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    Open &o = model->stack.emplace_back();	/* See Emit in lexer.cpp. */
    model->phrasing += !HoldsBlocks(e);
    o.element = e;
    o.nameHash = (e == EL_OTHER) ? nameHash : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Pop --
 *
 *	Pops the current node.
 *
 *----------------------------------------------------------------------
 */

void
Pop(
    TreeModel *model)
{
    model->phrasing -= !HoldsBlocks(model->stack.back().element);
    model->stack.pop_back();
}

/*
 *----------------------------------------------------------------------
 *
 * PopUntil --
 *
 *	"Pop elements until an e element has been popped": up to and
 *	including the topmost e; formatting elements popped on the way
 *	wait to be rebuilt.
 *
 *----------------------------------------------------------------------
 */

void
PopUntil(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    std::pmr::vector<Open> &stack = model->stack;
    std::pmr::vector<Open> &waiting = model->waiting;
    /* Those popped now were opened after any that wait already. */
    const size_t older = waiting.size();
    while (!stack.empty()) {
	const Open top = stack.back();
	model->phrasing -= !HoldsBlocks(top.element);
	stack.pop_back();
	if (Same(top, e, nameHash)) {
	    break;
	}
	if (ElementFlags(top.element) & EF_FORMATTING) {
	    if (waiting.size() < kMaxWaiting) {
		waiting.push_back(top);
	    } else {
		model->waitingLost = true;
	    }
	}
    }
    std::reverse(waiting.begin() + static_cast<std::ptrdiff_t>(older),
	    waiting.end());
}

/*
 *----------------------------------------------------------------------
 *
 * StopWaiting --
 *
 *	Takes the last waiting formatting element e off the list of those
 *	to rebuild, if one waits.
 *
 * Results:
 *	Whether one did.
 *
 *----------------------------------------------------------------------
 */

bool
StopWaiting(
    TreeModel *model,
    Element e)
{
    std::pmr::vector<Open> &waiting = model->waiting;
    for (size_t k = waiting.size(); k-- > 0;) {
	if (waiting[k].element == e) {
	    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k));
	    return true;
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * PopThrough --
 *
 *	Pops the element at index k and everything above it, as PopUntil.
 *
 *----------------------------------------------------------------------
 */

void
PopThrough(
    TreeModel *model,
    size_t k)
{
    const Open o = model->stack[k];
    PopUntil(model, o.element, o.nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * PopIfInScope --
 *
 *	What most rules do with an element e: when it is in the given
 *	scope, pop elements until it has been popped.
 *
 * Results:
 *	Whether it was in scope.
 *
 *----------------------------------------------------------------------
 */

bool
PopIfInScope(
    TreeModel *model,
    Element e,
    Scope scope)
{
    if (!HasElementInScope(model, e, scope)) {
	return false;
    }
    PopUntil(model, e, 0);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ReconstructFormatting --
 *
 *	"Reconstruct the active formatting elements"
 *	(#reconstruct-the-active-formatting-elements): whatever waited is
 *	opened again, oldest first, where the tree now stands.
 *
 *----------------------------------------------------------------------
 */

void
ReconstructFormatting(
    TreeModel *model)
{
    for (const Open &o : model->waiting) {
	Push(model, o.element, o.nameHash);
    }
    model->waiting.clear();
}

/*
 *----------------------------------------------------------------------
 *
 * CloseP --
 *
 *	"Close a p element" (#close-a-p-element), when one is in button
 *	scope.
 *
 *----------------------------------------------------------------------
 */

void
CloseP(
    TreeModel *model)
{
    PopIfInScope(model, EL_P, SCOPE_BUTTON);
}

/*
 *----------------------------------------------------------------------
 *
 * ClearStackBackTo --
 *
 *	"Clear the stack back to a table context" (level 0), "to a table
 *	body context" (1) or "to a table row context" (2)
 *	(#parsing-main-intable, #parsing-main-intbody,
 *	#parsing-main-intr); false, popping nothing, when no table is open
 *	in table scope.
 *
 *----------------------------------------------------------------------
 */

bool
ClearStackBackTo(
    TreeModel *model,
    int level)
{
    const size_t k = FindOpen(model,
	    [=](const Open &o) {
		const Element e = o.element;
		const bool section = e == EL_TBODY || e == EL_THEAD
			|| e == EL_TFOOT;
		return e == EL_TABLE || (level >= 1 && section)
			|| (level >= 2 && e == EL_TR);
	    },
	    [](const Open &o) {
		return o.element == EL_HTML || o.element == EL_TEMPLATE;
	    });
    if (k == kNotOpen) {
	return false;
    }
    while (model->stack.size() > k + 1) {
	Pop(model);
    }
    return true;
}

/*
 * The start tag rules (#parsing-main-inbody, "A start tag whose tag name
 * is ..."), with those of the table modes for the parts of a table.
 */

/*
 *----------------------------------------------------------------------
 *
 * StartRawText --
 *
 *	script, style, title, noframes (#parsing-main-inhead), xmp,
 *	plaintext, iframe, noembed, textarea, noscript: raw text follows;
 *	xmp and plaintext close a p first.
 *
 *----------------------------------------------------------------------
 */

void
StartRawText(
    TreeModel *model,
    Element e)
{
    model->raw = e;
    if (e == EL_PLAINTEXT || e == EL_XMP) {
	CloseP(model);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * StartVoid --
 *
 *	area, br, embed, img, keygen, wbr, input, hr and the other void
 *	elements: nothing is pushed; hr closes a p, the phrasing ones
 *	rebuild the formatting elements.
 *
 *----------------------------------------------------------------------
 */

void
StartVoid(
    TreeModel *model,
    uint32_t flags)
{
    if (flags & EF_CLOSES_P) {
	CloseP(model);
    } else if (flags & EF_INLINE) {
	ReconstructFormatting(model);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * StartExcludedRegion --
 *
 *	select, svg, math and template: regions whose content the model
 *	does not follow. "<svg/>" and
 *	"<math/>" are empty.
 *
 *----------------------------------------------------------------------
 */

void
StartExcludedRegion(
    TreeModel *model,
    const HtmlUnit &u,
    uint32_t nameHash)
{
    const Element e = u.name;
    if (e == EL_SELECT) {
	ReconstructFormatting(model);
    }
    if ((e == EL_SVG || e == EL_MATH) && (u.flags & UF_SELF_CLOSING)) {
	return;
    }
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartBlock --
 *
 *	"address, article, aside, ..." and "h1, ..., h6": close a p; a
 *	heading closes a heading that is the current node.
 *
 *----------------------------------------------------------------------
 */

void
StartBlock(
    TreeModel *model,
    Element e,
    uint32_t flags,
    uint32_t nameHash)
{
    CloseP(model);
    if ((flags & EF_HEADING)
	    && (ElementFlags(CurrentNode(model)) & EF_HEADING)) {
	Pop(model);
    }
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartListItem --
 *
 *	"li", and "dd, dt": the open item of the same kind closes, unless
 *	a special element other than address, div and p stands above it;
 *	then a p closes.
 *
 *----------------------------------------------------------------------
 */

void
StartListItem(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    const size_t k = FindOpen(model,
	    [=](const Open &o) {
		return (e == EL_LI) ? o.element == EL_LI
			: (o.element == EL_DD || o.element == EL_DT);
	    },
	    [](const Open &o) {
		const Element n = o.element;
		return (ElementFlags(n) & EF_SPECIAL) && n != EL_ADDRESS
			&& n != EL_DIV && n != EL_P;
	    });
    if (k != kNotOpen) {
	PopThrough(model, k);
    }
    CloseP(model);
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartOnceInScope --
 *
 *	"a", "nobr" and "button": an open one in scope closes first (for
 *	a, the adoption agency, here reduced to that); an a that waits to
 *	be rebuilt waits no more.
 *
 *----------------------------------------------------------------------
 */

void
StartOnceInScope(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    if (e == EL_A) {
	StopWaiting(model, e);
    }
    PopIfInScope(model, e, SCOPE_DEFAULT);
    ReconstructFormatting(model);
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartTablePart --
 *
 *	caption, colgroup, tbody, thead, tfoot (#parsing-main-intable), tr
 *	(#parsing-main-intbody), td and th (#parsing-main-intr): back to
 *	the table, section or row they belong in, with the section and row
 *	the parser implies; ignored outside a table.
 *
 *----------------------------------------------------------------------
 */

void
StartTablePart(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    const int level = (e == EL_TR) ? 1 : (e == EL_TD || e == EL_TH) ? 2 : 0;
    if (!ClearStackBackTo(model, level)) {
	return;
    }
    if (level >= 1 && CurrentNode(model) == EL_TABLE) {
	Push(model, EL_TBODY, 0);
    }
    if (level == 2 && CurrentNode(model) != EL_TR) {
	Push(model, EL_TR, 0);
    }
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartOption --
 *
 *	"optgroup, option": an option that is the current node closes.
 *
 *----------------------------------------------------------------------
 */

void
StartOption(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    if (CurrentNode(model) == EL_OPTION) {
	Pop(model);
    }
    ReconstructFormatting(model);
    Push(model, e, nameHash);
}

/*
 *----------------------------------------------------------------------
 *
 * StartTag --
 *
 *	The model's step for the start tag u (nameHash: its name's hash):
 *	the rule group of #parsing-main-inbody that the element belongs
 *	to. html, head and body change nothing; a frameset is noted.
 *
 *----------------------------------------------------------------------
 */

void
StartTag(
    TreeModel *model,
    const HtmlUnit &u,
    uint32_t nameHash)
{
    const Element e = u.name;
    const uint32_t f = ElementFlags(e);
    if (f & EF_RAW) {
	StartRawText(model, e);
    } else if (e == EL_HTML || e == EL_HEAD || e == EL_BODY) {
	return;
    } else if (e == EL_FRAMESET) {
	model->frameset = true;
    } else if (f & EF_VOID) {
	StartVoid(model, f);
    } else if (f & EF_EXCLUDED) {
	StartExcludedRegion(model, u, nameHash);
    } else if (f & EF_CLOSES_P) {
	StartBlock(model, e, f, nameHash);
    } else {
	switch (e) {
	case EL_LI:
	case EL_DD:
	case EL_DT:
	    StartListItem(model, e, nameHash);
	    break;
	case EL_A:
	case EL_NOBR:
	case EL_BUTTON:
	    StartOnceInScope(model, e, nameHash);
	    break;
	case EL_CAPTION:
	case EL_COLGROUP:
	case EL_TBODY:
	case EL_THEAD:
	case EL_TFOOT:
	case EL_TR:
	case EL_TD:
	case EL_TH:
	    StartTablePart(model, e, nameHash);
	    break;
	case EL_OPTION:
	case EL_OPTGROUP:
	    StartOption(model, e, nameHash);
	    break;
	default:
	    /* "Any other start tag." */
	    ReconstructFormatting(model);
	    Push(model, e, nameHash);
	    break;
	}
    }
}

/*
 * The end tag rules (#parsing-main-inbody, "An end tag whose tag name is
 * ..."), with those of the table modes.
 */

/*
 *----------------------------------------------------------------------
 *
 * EndHeading --
 *
 *	"h1, ..., h6": the topmost heading in scope closes, whatever its
 *	level.
 *
 *----------------------------------------------------------------------
 */

void
EndHeading(
    TreeModel *model)
{
    const size_t k = FindOpen(model,
	    [](const Open &o) {
		return (ElementFlags(o.element) & EF_HEADING) != 0;
	    },
	    [](const Open &o) {
		return EndsScope(o.element, SCOPE_DEFAULT);
	    });
    if (k != kNotOpen) {
	PopThrough(model, k);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * EndBlock --
 *
 *	"address, article, aside, blockquote, button, center, details,
 *	dialog, dir, div, dl, fieldset, figcaption, figure, footer, header,
 *	hgroup, listing, main, menu, nav, ol, pre, search, section, summary,
 *	ul", and "dd, dt": when the element is in scope, it closes with all
 *	that is open inside it, across special elements too; the formatting
 *	elements closed so wait to be rebuilt at the next text.
 *
 *----------------------------------------------------------------------
 */

void
EndBlock(
    TreeModel *model,
    Element e)
{
    PopIfInScope(model, e, SCOPE_DEFAULT);
}

/*
 *----------------------------------------------------------------------
 *
 * EndMarkerElement --
 *
 *	"applet, marquee, object": when the element is in scope, it closes
 *	with all that is open inside it, and the list of active formatting
 *	elements is cleared up to the marker it put there: what it held
 *	waits no more.
 *
 *----------------------------------------------------------------------
 */

void
EndMarkerElement(
    TreeModel *model,
    Element e)
{
    const size_t waiting = model->waiting.size();
    PopIfInScope(model, e, SCOPE_DEFAULT);
    model->waiting.resize(waiting);
}

/*
 *----------------------------------------------------------------------
 *
 * EndFormatting --
 *
 *	"a, b, big, code, em, font, i, nobr, s, small, strike, strong, tt,
 *	u": the adoption agency algorithm (#adoption-agency-algorithm),
 *	reduced: the element closes when it is in scope; an end tag of one
 *	that was closed early takes it off the elements to rebuild.
 *
 *----------------------------------------------------------------------
 */

void
EndFormatting(
    TreeModel *model,
    Element e)
{
    if (!PopIfInScope(model, e, SCOPE_DEFAULT)) {
	StopWaiting(model, e);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * EndOther --
 *
 *	"Any other end tag": the topmost element of its name closes,
 *	unless a special element stands above it.
 *
 *----------------------------------------------------------------------
 */

void
EndOther(
    TreeModel *model,
    Element e,
    uint32_t nameHash)
{
    const size_t k = FindOpen(model,
	    [=](const Open &o) { return Same(o, e, nameHash); },
	    [](const Open &o) {
		return (ElementFlags(o.element) & EF_SPECIAL) != 0;
	    });
    if (k != kNotOpen) {
	PopUntil(model, e, nameHash);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * IsTablePart --
 *
 *	Is e one of the parts of a table whose end tags the table modes
 *	close in table scope?
 *
 *----------------------------------------------------------------------
 */

bool
IsTablePart(
    Element e)
{
    return e == EL_TR || e == EL_TD || e == EL_TH || e == EL_TBODY
	    || e == EL_THEAD || e == EL_TFOOT || e == EL_TABLE
	    || e == EL_CAPTION || e == EL_COLGROUP;
}

/*
 *----------------------------------------------------------------------
 *
 * EndTag --
 *
 *	The model's step for the end tag u (nameHash: its name's hash). In
 *	raw text only its own end tag counts (#parsing-main-incdata). The
 *	end tag of the current node closes it, as every rule below would;
 *	the end tag of an excluded region closes the region.
 *
 *----------------------------------------------------------------------
 */

void
EndTag(
    TreeModel *model,
    const HtmlUnit &u,
    uint32_t nameHash)
{
    const Element e = u.name;
    const uint32_t f = ElementFlags(e);
    if (model->raw != EL_NONE) {
	if (e == model->raw) {
	    model->raw = EL_NONE;
	}
	return;
    }
    /* (html, head, body and br are never on the stack.) */
    if (!model->stack.empty() && Same(model->stack.back(), e, nameHash)) {
	Pop(model);
	return;
    }
    if (u.flags & UF_CLOSES_REGION) {
	PopUntil(model, e, nameHash);
	return;
    }
    switch (e) {
    case EL_HTML:
    case EL_HEAD:
    case EL_BODY:
	return;
    case EL_BR:
	ReconstructFormatting(model);	/* Taken as <br>. */
	return;
    case EL_P:
	CloseP(model);
	return;
    case EL_LI:
	PopIfInScope(model, EL_LI, SCOPE_LIST_ITEM);
	return;
    default:
	break;
    }
    if (f & EF_HEADING) {
	EndHeading(model);
    } else if (f & EF_CLOSES_IN_SCOPE) {
	EndBlock(model, e);
    } else if (e == EL_APPLET || e == EL_MARQUEE || e == EL_OBJECT) {
	EndMarkerElement(model, e);
    } else if (IsTablePart(e)) {
	PopIfInScope(model, e, SCOPE_TABLE);
    } else if (f & EF_FORMATTING) {
	EndFormatting(model, e);
    } else {
	EndOther(model, e, nameHash);
    }
}

/*
 * What the walk over the pieces asks of the model.
 */

/* Has the page a frameset? */
bool
SawFrameset(
    const TreeModel *model)
{
    return model->frameset;
}

/*
 *----------------------------------------------------------------------
 *
 * BodyMayBegin --
 *
 *	May the body still begin: not yet begun, and no frameset?
 *
 *----------------------------------------------------------------------
 */

bool
BodyMayBegin(
    const TreeModel *model)
{
    return !model->inBody && !model->frameset;
}

/*
 *----------------------------------------------------------------------
 *
 * BeginBody --
 *
 *	The body begins (at a body tag, the first text with words, or the
 *	first tag that cannot stand in the head).
 *
 *----------------------------------------------------------------------
 */

void
BeginBody(
    TreeModel *model)
{
    model->inBody = true;
}

/*
 *----------------------------------------------------------------------
 *
 * InRawText --
 *
 *	Is the tokenizer in raw text?
 *
 *----------------------------------------------------------------------
 */

bool
InRawText(
    const TreeModel *model)
{
    return model->raw != EL_NONE;
}

/*
 *----------------------------------------------------------------------
 *
 * FormattingPending --
 *
 *	Do formatting elements wait to be rebuilt?
 *
 *----------------------------------------------------------------------
 */

bool
FormattingPending(
    const TreeModel *model)
{
    return !model->waiting.empty() || model->waitingLost;
}

/*
 *----------------------------------------------------------------------
 *
 * TextArrives --
 *
 *	Text arrives: in the body the formatting elements are rebuilt for
 *	it.
 *
 *----------------------------------------------------------------------
 */

void
TextArrives(
    TreeModel *model)
{
    if (model->inBody) {
	ReconstructFormatting(model);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * DelMayStandHere --
 *
 *	May a del stand where the model now is, outside excluded regions:
 *	in the body, not in a frameset or raw text, in an element that
 *	takes phrasing content?
 *
 *----------------------------------------------------------------------
 */

bool
DelMayStandHere(
    const TreeModel *model)
{
    /* A div that groups the terms of a dl holds dt and dd only. */
    const size_t n = model->stack.size();
    const bool groupOfDl = n >= 2 && model->stack[n - 1].element == EL_DIV
	    && model->stack[n - 2].element == EL_DL;
    return model->inBody && !model->frameset && model->raw == EL_NONE
	    && !(ElementFlags(CurrentNode(model)) & EF_NO_MARK) && !groupOfDl;
}

/*
 *----------------------------------------------------------------------
 *
 * BlockPlaceHere --
 *
 *	What kind of removed block may stand where the model now is, so
 *	that the browser keeps it there as written and builds the rest as
 *	before: paragraphs and the like where the current node holds flow
 *	content and nothing phrasing is open around it, list items in a
 *	list, rows in a table's body, terms and definitions in a dl.
 *
 *----------------------------------------------------------------------
 */

BlockPlace
BlockPlaceHere(
    const TreeModel *model)
{
    if (!model->inBody || model->frameset || model->raw != EL_NONE
	    || model->phrasing > 0 || FormattingPending(model)) {
	return PLACE_NONE;
    }
    const size_t n = model->stack.size();
    switch (CurrentNode(model)) {
    case EL_UL: case EL_OL: case EL_MENU:
	return PLACE_LIST;
    case EL_DL:
	return PLACE_DL;
    case EL_TBODY: case EL_THEAD: case EL_TFOOT:
	return PLACE_ROWS;
    case EL_TABLE: case EL_TR: case EL_HTML:
	return PLACE_NONE;
    case EL_DIV:
	if (n >= 2 && model->stack[n - 2].element == EL_DL) {
	    return PLACE_DL;	/* A group of terms. */
	}
	return PLACE_FLOW;
    default:
	return PLACE_FLOW;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * IsDocument --
 *
 *	Is the text a whole document: does it begin, after whitespace and
 *	comments, with a doctype, or with html, head or an element that
 *	belongs in the head?
 *
 *----------------------------------------------------------------------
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

namespace {

/*
 *----------------------------------------------------------------------
 *
 * OpenAtEnd --
 *
 *	Does piece u (ending at byte end) leave the tokenizer inside
 *	something when the text ends there: a tag or a declaration without
 *	its ">", a comment without its end, raw text without its end tag?
 *	Whatever came after it would be read as part of it.
 *
 *----------------------------------------------------------------------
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
 *	tree might not keep it there (UF_CLEAN_BEFORE); and, if blockPlaces
 *	is given, for each piece the kind of removed block that may stand
 *	just before it (BlockPlaceHere), at tags, comments and the end; and,
 *	if bodyBegins is given, the index of the piece at which the body
 *	begins (0 for a text that is no whole document), or SIZE_MAX when
 *	it never does.
 *
 * Results:
 *	Where a del goes that finds no such place near its words: a page
 *	with a frameset has none (a del before the frameset would make the
 *	browser drop it), a page whose body never begins only its end, if
 *	the end is clean.
 *
 *----------------------------------------------------------------------
 */

DelFallback
FindMarkablePlaces(
    const char *text,
    UnitList *units,
    std::pmr::vector<uint8_t> *blockPlaces,
    size_t *bodyBegins)
{
    if (blockPlaces != nullptr) {
	blockPlaces->assign(units->size(), PLACE_NONE);
    }
    size_t bodyAt = SIZE_MAX;
    TreeModel model(units->get_allocator().resource());
    /* The body begins at piece k, unless it has begun before. */
    auto beginBodyAt = [&](size_t k) {
	if (bodyAt == SIZE_MAX) {
	    bodyAt = k;
	}
	BeginBody(&model);
    };
    if (!IsDocument(*units)) {
	beginBodyAt(0);
    }
    Element previousStart = EL_NONE;
    /* Whether a del may stand where the model now is, outside excluded
     * regions: it changes only at tags, so it is worked out there. */
    bool inside = DelMayStandHere(&model);
    HtmlUnit *u = units->data();
    HtmlUnit *const last = u + units->size();
    for (; u < last; ++u) {
	const uint8_t regions = u->flags & (UF_EXCLUDED | UF_CLOSES_REGION);
	if (u->kind == UNIT_TEXT) {
	    /* A document's body begins at the first text with words, if no
	     * tag began it before. */
	    if (BodyMayBegin(&model) && (u->flags & UF_WORDS)) {
		beginBodyAt(u - units->data());
		inside = DelMayStandHere(&model);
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
	    TextArrives(&model);
	    previousStart = EL_NONE;
	    continue;
	}

	const bool openBefore = u->kind == UNIT_END && u > units->data()
		&& OpenAtEnd(text, u[-1], u->start);
	/* ... or at the first tag that cannot stand in its head. */
	if (BodyMayBegin(&model) && u->kind == UNIT_START
		&& !(ElementFlags(u->name) & EF_IN_HEAD)
		&& u->name != EL_FRAMESET && u->name != EL_BODY) {
	    beginBodyAt(u - units->data());
	    inside = DelMayStandHere(&model);
	}
	const bool afterPre = (previousStart == EL_PRE
		|| previousStart == EL_LISTING) && u->kind != UNIT_END
		&& (text[u->start] == '\n' || text[u->start] == '\r');
	if (inside && !regions && !afterPre && !openBefore
		&& !FormattingPending(&model)) {
	    u->flags |= UF_OK_BEFORE;
	}
	if (!InRawText(&model) && u->kind != UNIT_RAW && !openBefore
		&& !regions) {
	    u->flags |= UF_CLEAN_BEFORE;
	    if (blockPlaces != nullptr && !afterPre) {
		(*blockPlaces)[u - units->data()] = BlockPlaceHere(&model);
	    }
	}

	previousStart = EL_NONE;
	if (u->kind == UNIT_START) {
	    if ((u->flags & UF_EXCLUDED) && !InRawText(&model)) {
		continue;	/* Inside a region: not our business. */
	    }
	    if (!InRawText(&model)) {
		StartTag(&model, *u, u->nameHash);
		previousStart = u->name;
	    }
	    if (u->name == EL_BODY) {
		beginBodyAt(u - units->data());
	    }
	    inside = DelMayStandHere(&model);
	} else if (u->kind == UNIT_ENDTAG) {
	    if ((u->flags & UF_EXCLUDED) && !InRawText(&model)) {
		continue;
	    }
	    EndTag(&model, *u, u->nameHash);
	    inside = DelMayStandHere(&model);
	}
    }
    if (bodyBegins != nullptr) {
	*bodyBegins = bodyAt;
    }
    if (SawFrameset(&model)) {
	return FALLBACK_NONE;
    }
    if (BodyMayBegin(&model)) {
	return (units->back().flags & UF_CLEAN_BEFORE) ? FALLBACK_END
		: FALLBACK_NONE;
    }
    return FALLBACK_NEAR;
}
