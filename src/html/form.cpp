/*
 * form.cpp --
 *
 *	Changes of form: the words that markup's alignment keeps (its equal
 *	stretches) but that the reader sees otherwise, because the tags
 *	around them changed: made bold or no longer bold (b, strong),
 *	italic (i, em), code, underlined (u), struck through (s, strike),
 *	highlighted (mark), subscript (sub), superscript (sup); a link's
 *	target, or a link made or taken away; a heading's level. Both texts
 *	are followed through the edit operations in order, each with what
 *	is open around its words; the tags of an unchanged stretch are the
 *	same bytes in both texts, so the new text's pieces stand for both.
 *	Each text piece of an unchanged stretch whose words stand in other
 *	forms in the two texts becomes one mark of form, with a title that
 *	says what changed.
 */

#include "html.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/* The kinds of formatting that a reader sees, and how a title names
 * each when it is made and when it is taken away. */
enum FormatKind {
    FK_BOLD, FK_ITALIC, FK_CODE, FK_UNDERLINED, FK_STRUCK, FK_HIGHLIGHTED,
    FK_SUBSCRIPT, FK_SUPERSCRIPT, FK_COUNT
};

const char *const kMade[FK_COUNT] = {
    "made bold", "made italic", "made code", "underlined",
    "struck through", "highlighted", "made subscript", "made superscript"
};
const char *const kUnmade[FK_COUNT] = {
    "no longer bold", "no longer italic", "no longer code",
    "no longer underlined", "no longer struck through",
    "no longer highlighted", "no longer subscript", "no longer superscript"
};

/* The kind of formatting of an element, or -1. */
int
KindOf(
    Element e)
{
    switch (e) {
    case EL_B: case EL_STRONG: return FK_BOLD;
    case EL_I: case EL_EM: return FK_ITALIC;
    case EL_CODE: return FK_CODE;
    case EL_U: return FK_UNDERLINED;
    case EL_S: case EL_STRIKE: return FK_STRUCK;
    case EL_MARK: return FK_HIGHLIGHTED;
    case EL_SUB: return FK_SUBSCRIPT;
    case EL_SUP: return FK_SUPERSCRIPT;
    default: return -1;
    }
}

/* What is open around the words of one text, where its walk has come. */
struct FormState {
    uint32_t open[FK_COUNT] = {};	/* Elements of each kind open. */
    int heading = 0;			/* 1 to 6 inside a heading. */
    bool link = false;			/* Inside an a with an href. */
    const char *href = nullptr;		/* Its value, as written. */
    uint32_t hrefLength = 0;
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindAttribute --
 *
 *	The value of the attribute name (lower case) of the start tag
 *	[at, end), as written (without its quotes).
 *
 * Results:
 *	True with the value in *value and *length, false if the tag has no
 *	such attribute.
 *
 *----------------------------------------------------------------------
 */

bool
FindAttribute(
    const char *at,
    const char *end,
    const char *wanted,
    const char **value,
    uint32_t *length)
{
    const size_t wantedLength = std::strlen(wanted);
    auto stop = [](char c) {
	return IsHtmlSpace(static_cast<unsigned char>(c)) || c == '/'
		|| c == '>';
    };
    ++at;			/* "<" */
    while (at < end && !stop(*at)) {
	++at;			/* The tag name. */
    }
    while (at < end && *at != '>') {
	if (stop(*at)) {
	    ++at;
	    continue;
	}
	const char *name = at;
	while (at < end && !stop(*at) && (at == name || *at != '=')) {
	    ++at;
	}
	const size_t nameLength = at - name;
	while (at < end && IsHtmlSpace(static_cast<unsigned char>(*at))) {
	    ++at;
	}
	const char *v = at;
	const char *vEnd = at;
	if (at < end && *at == '=') {
	    ++at;
	    while (at < end && IsHtmlSpace(static_cast<unsigned char>(*at))) {
		++at;
	    }
	    if (at < end && (*at == '"' || *at == '\'')) {
		const char quote = *at++;
		v = at;
		while (at < end && *at != quote) {
		    ++at;
		}
		vEnd = at;
		if (at < end) {
		    ++at;
		}
	    } else {
		v = at;
		while (at < end && *at != '>'
			&& !IsHtmlSpace(static_cast<unsigned char>(*at))) {
		    ++at;
		}
		vEnd = at;
	    }
	}
	bool same = nameLength == wantedLength;
	for (size_t k = 0; same && k < nameLength; ++k) {
	    same = (name[k] | 0x20) == wanted[k];
	}
	if (same) {
	    *value = v;
	    *length = static_cast<uint32_t>(vEnd - v);
	    return true;
	}
    }
    return false;
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * Apply --
 *
 *	Follows the tag u, bytes [from, to) of text, in one text's state.
 *
 *----------------------------------------------------------------------
 */

void
Apply(
    FormState *state,
    const char *text,
    const HtmlUnit &u,
    uint32_t to)
{
    const int kind = KindOf(u.name);
    const bool start = u.kind == UNIT_START;
    if (kind >= 0) {
	if (start) {
	    ++state->open[kind];
	} else if (state->open[kind] > 0) {
	    --state->open[kind];
	}
    } else if (ElementFlags(u.name) & EF_HEADING) {
	state->heading = start ? 1 + (u.name - EL_H1) : 0;
    } else if (u.name == EL_A) {
	state->link = start && FindAttribute(text + u.start, text + to,
		"href", &state->href, &state->hrefLength);
    }
}

bool
SameLink(
    const FormState &a,
    const FormState &b)
{
    return a.link == b.link && (!a.link || (a.hrefLength == b.hrefLength
	    && std::memcmp(a.href, b.href, a.hrefLength) == 0));
}

bool
SameForm(
    const FormState &a,
    const FormState &b)
{
    for (int k = 0; k < FK_COUNT; ++k) {
	if ((a.open[k] > 0) != (b.open[k] > 0)) {
	    return false;
	}
    }
    return a.heading == b.heading && SameLink(a, b);
}

/* Appends bytes to a title, with '"' written as "&quot;" so that the
 * title stays one attribute value. */
void
AppendTitle(
    std::pmr::vector<char> *titles,
    const char *bytes,
    size_t length)
{
    for (size_t k = 0; k < length; ++k) {
	if (bytes[k] == '"') {
	    static const char quot[] = "&quot;";
	    titles->insert(titles->end(), quot, quot + 6);
	} else {
	    titles->push_back(bytes[k]);
	}
    }
}

void
AppendTitle(
    std::pmr::vector<char> *titles,
    const char *s)
{
    AppendTitle(titles, s, std::strlen(s));
}

/*
 *----------------------------------------------------------------------
 *
 * WriteTitle --
 *
 *	Appends the title of a change of form from old to now: what changed,
 *	in words, each change apart from the next by "; ".
 *
 *----------------------------------------------------------------------
 */

void
WriteTitle(
    const FormState &old,
    const FormState &now,
    std::pmr::vector<char> *titles)
{
    bool first = true;
    auto next = [&]() {
	if (!first) {
	    AppendTitle(titles, "; ");
	}
	first = false;
    };
    /* " → ", as a character reference: the marks stay ASCII, whatever
     * the encoding of the page. */
    static const char arrow[] = " &#8594; ";
    if (old.heading != now.heading) {
	char line[48];
	next();
	if (old.heading && now.heading) {
	    std::snprintf(line, sizeof(line), "heading %d%sheading %d",
		    old.heading, arrow, now.heading);
	} else if (now.heading) {
	    std::snprintf(line, sizeof(line), "made heading %d", now.heading);
	} else {
	    std::snprintf(line, sizeof(line), "no longer heading %d",
		    old.heading);
	}
	AppendTitle(titles, line);
    }
    if (!SameLink(old, now)) {
	next();
	if (old.link && now.link) {
	    AppendTitle(titles, "link target: ");
	    AppendTitle(titles, old.href, old.hrefLength);
	    AppendTitle(titles, arrow);
	    AppendTitle(titles, now.href, now.hrefLength);
	} else if (now.link) {
	    AppendTitle(titles, "made a link to ");
	    AppendTitle(titles, now.href, now.hrefLength);
	} else {
	    AppendTitle(titles, "no longer a link to ");
	    AppendTitle(titles, old.href, old.hrefLength);
	}
    }
    for (int k = 0; k < FK_COUNT; ++k) {
	if ((old.open[k] > 0) != (now.open[k] > 0)) {
	    next();
	    AppendTitle(titles, now.open[k] ? kMade[k] : kUnmade[k]);
	}
    }
}

/* Calls visit(k, s, e) for each piece k that bytes [from, to) touch, with
 * the part [s, e) that they cover; *cursor is where the walk starts and
 * is left. The ranges of one text come in ascending order. */
template <typename Visit>
void
Walk(
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t *cursor,
    Visit visit)
{
    size_t k = *cursor;
    while (k + 1 < units.size() && units[k + 1].start <= from) {
	++k;
    }
    *cursor = k;
    for (; k + 1 < units.size() && units[k].start < to; ++k) {
	visit(k, std::max(from, units[k].start),
		std::min(to, units[k + 1].start));
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FindFormChanges --
 *
 *	Finds the changes of form of a readable alignment whose texts are
 *	cut into aunits and bunits (ScanTexts).
 *
 * Results:
 *	The marks of form in *marks, in text order: for each, the bytes of
 *	the new text it encloses (from the first byte of a text piece that
 *	is not whitespace to its last) and its title, bytes of *titles.
 *
 *----------------------------------------------------------------------
 */

void
FindFormChanges(
    const Diff &diff,
    const UnitList &aunits,
    const UnitList &bunits,
    std::pmr::vector<FormChange> *marks,
    std::pmr::vector<char> *titles)
{
    FormState old, now;
    size_t acursor = 0, bcursor = 0;
    const char *btext = diff.btext;
    for (uint32_t n = 0; n < diff.opcodes->size(); ++n) {
	const Opcode &op = (*diff.opcodes)[n];
	const uint32_t bfrom = TokenOffset(*diff.b, btext, diff.blength,
		op.j1);
	const uint32_t bto = TokenOffset(*diff.b, btext, diff.blength,
		op.j2);
	if (op.tag != OP_EQUAL) {
	    Walk(aunits,
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i1),
		    TokenOffset(*diff.a, diff.atext, diff.alength, op.i2),
		    &acursor,
		    [&](size_t k, uint32_t s, uint32_t) {
		const HtmlUnit &u = aunits[k];
		if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
			&& s == u.start && !(u.flags & UF_EXCLUDED)) {
		    Apply(&old, diff.atext, u, aunits[k + 1].start);
		}
	    });
	    Walk(bunits, bfrom, bto, &bcursor,
		    [&](size_t k, uint32_t s, uint32_t) {
		const HtmlUnit &u = bunits[k];
		if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
			&& s == u.start && !(u.flags & UF_EXCLUDED)) {
		    Apply(&now, btext, u, bunits[k + 1].start);
		}
	    });
	    continue;
	}
	Walk(bunits, bfrom, bto, &bcursor,
		[&](size_t k, uint32_t s, uint32_t e) {
	    const HtmlUnit &u = bunits[k];
	    if (u.flags & UF_EXCLUDED) {
		return;
	    }
	    if (u.kind == UNIT_START || u.kind == UNIT_ENDTAG) {
		if (s == u.start) {
		    Apply(&old, btext, u, bunits[k + 1].start);
		    Apply(&now, btext, u, bunits[k + 1].start);
		}
		return;
	    }
	    if (u.kind != UNIT_TEXT || !(u.flags & UF_WORDS)
		    || SameForm(old, now)) {
		return;
	    }
	    while (s < e && IsWhitespaceByte(
		    static_cast<unsigned char>(btext[s]))) {
		++s;
	    }
	    while (e > s && IsWhitespaceByte(
		    static_cast<unsigned char>(btext[e - 1]))) {
		--e;
	    }
	    if (s == e) {
		return;
	    }
	    const uint32_t title = static_cast<uint32_t>(titles->size());
	    WriteTitle(old, now, titles);
	    marks->push_back({s, e, n, title,
		    static_cast<uint32_t>(titles->size()) - title});
	});
    }
}
