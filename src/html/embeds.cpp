/*
 * embeds.cpp --
 *
 *	The embedded things that markup takes whole: a picture, whose
 *	sources and img are one image, and an svg or math element, whose
 *	text is no words. A picture of the new text whose img the alignment
 *	replaced (by an img of the old text, or inside it) becomes one edit
 *	operation, so that the old image is struck and the whole new
 *	picture marked added; one whose img it kept, its sources changed
 *	around it, is marked as changed in form, "image sources changed". A
 *	changed svg or math element is marked as changed in form, "diagram
 *	changed" or "formula changed", since nothing of the old one can be
 *	written back without the risk of bringing its scripts and links
 *	along.
 */

#include "html.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

/*
 *----------------------------------------------------------------------
 *
 * TokenAt --
 *
 *	The token of a list that holds byte offset of its text: the last
 *	one that starts at or before it.
 *
 *----------------------------------------------------------------------
 */

int
TokenAt(
    const TokenList &tokens,
    const char *text,
    uint32_t offset)
{
    const char *at = text + offset;
    auto after = std::upper_bound(tokens.begin(), tokens.end(), at,
	    [](const char *p, const TokenText &t) { return p < t.bytes; });
    return static_cast<int>(after - tokens.begin()) - 1;
}

/* Does op touch the tokens [t0, t1) of the new text: share one, or remove
 * old tokens between two of them? */
bool
Touches(
    const Opcode &op,
    int t0,
    int t1)
{
    if (op.j1 == op.j2) {
	return t0 < op.j1 && op.j1 < t1;
    }
    return op.j1 < t1 && op.j2 > t0;
}

/*
 *----------------------------------------------------------------------
 *
 * SoleImageTag --
 *
 *	The one img tag among the tokens [t0, t1) of a list, the others
 *	whitespace or comments: its token, or -1 if there is none, or
 *	another token.
 *
 *----------------------------------------------------------------------
 */

int
SoleImageTag(
    const TokenList &tokens,
    int t0,
    int t1)
{
    int image = -1;
    for (int t = t0; t < t1; ++t) {
	const char *p = tokens[t].bytes;
	const size_t n = static_cast<size_t>(tokens[t].length);
	if (n >= 4 && std::memcmp(p, "<!--", 4) == 0) {
	    continue;
	}
	if (std::all_of(p, p + n, [](char c) {
	    return IsHtmlSpace(static_cast<unsigned char>(c));
	})) {
	    continue;
	}
	const bool img = n > 4 && p[0] == '<'
		&& (p[1] | 0x20) == 'i' && (p[2] | 0x20) == 'm'
		&& (p[3] | 0x20) == 'g'
		&& (IsHtmlSpace(static_cast<unsigned char>(p[4]))
			|| p[4] == '/' || p[4] == '>');
	if (!img || image >= 0) {
	    return -1;
	}
	image = t;
    }
    return image;
}

/*
 *----------------------------------------------------------------------
 *
 * ImageTextOnly --
 *
 *	Does the edit operation op replace one img by another of the same
 *	source, with nothing else but whitespace and comments: the change
 *	of an image's text, which form.cpp marks as a change of form, on
 *	the picture whole?
 *
 *----------------------------------------------------------------------
 */

bool
ImageTextOnly(
    const Diff &diff,
    const Opcode &op)
{
    if (op.tag != OP_REPLACE) {
	return false;
    }
    const int ta = SoleImageTag(*diff.a, op.i1, op.i2);
    const int tb = SoleImageTag(*diff.b, op.j1, op.j2);
    if (ta < 0 || tb < 0) {
	return false;
    }
    const TokenText &a = (*diff.a)[ta], &b = (*diff.b)[tb];
    const char *asrc, *bsrc;
    uint32_t asrcLength, bsrcLength;
    return FindAttribute(a.bytes, a.bytes + a.length, "src", &asrc,
		&asrcLength)
	    && FindAttribute(b.bytes, b.bytes + b.length, "src", &bsrc,
		&bsrcLength)
	    && asrcLength == bsrcLength
	    && std::memcmp(asrc, bsrc, asrcLength) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * MergeRange --
 *
 *	Makes the edit operations of ops that touch the new text's tokens
 *	[t0, t1) one operation, with the operations that are not equal
 *	right before and after it, when they are not all equal (or change
 *	an image's text alone, ImageTextOnly), do not keep the token image
 *	(the img of a picture whose sources alone changed, a change of
 *	form) and are not already one that adds the tokens whole. An equal operation that
 *	reaches out of the range keeps its part outside. The operations
 *	before the range are in *out already, those from *next on are
 *	still to come; both move on past the range.
 *
 *----------------------------------------------------------------------
 */

void
MergeRange(
    const Diff &diff,
    std::pmr::vector<Opcode> &in,
    size_t *next,
    int t0,
    int t1,
    int image,
    std::pmr::vector<Opcode> *out)
{
    size_t n = *next;
    while (n < in.size() && !Touches(in[n], t0, t1) && in[n].j2 <= t0) {
	out->push_back(in[n++]);
    }
    size_t m = n;
    /* The last operation merged may reach into the range. */
    bool changed = !out->empty() && out->back().tag != OP_EQUAL
	    && out->back().j2 > t0;
    bool imageKept = false, wordsKept = false;
    while (m < in.size() && Touches(in[m], t0, t1)) {
	changed |= in[m].tag != OP_EQUAL && !ImageTextOnly(diff, in[m]);
	imageKept |= in[m].tag == OP_EQUAL && in[m].j1 <= image
		&& image < in[m].j2;
	if (in[m].tag == OP_EQUAL) {
	    /* Units of words the alignment kept within the picture's
	     * bytes (text inside an attribute value, which the units'
	     * cut reads as words): merged, they would be marked. */
	    const int to = std::min(in[m].j2, t1);
	    for (int j = std::max(in[m].j1, t0); j < to && !wordsKept; ++j) {
		wordsKept = (*diff.b)[j].bytes[0] != '<';
	    }
	}
	++m;
    }
    *next = n;			/* Those before the range are in *out. */
    if (imageKept || wordsKept) {
	return;			/* A change of its sources: of form. */
    }
    if (!changed || m == n || (m == n + 1 && in[n].tag != OP_DELETE
	    && in[n].j1 <= t0 && in[n].j2 >= t1)) {
	return;			/* Kept, or added whole. */
    }
    Opcode merged;
    const Opcode &first = in[n];
    if (first.tag == OP_EQUAL && first.j1 < t0) {
	const int i = first.i1 + (t0 - first.j1);
	out->push_back({OP_EQUAL, first.i1, i, first.j1, t0});
	merged.i1 = i;
	merged.j1 = t0;
    } else {
	merged.i1 = first.i1;
	merged.j1 = first.j1;
	if (!out->empty() && out->back().tag != OP_EQUAL) {
	    merged.i1 = out->back().i1;
	    merged.j1 = out->back().j1;
	    out->pop_back();
	}
    }
    Opcode &last = in[m - 1];
    if (last.tag == OP_EQUAL && last.j2 > t1) {
	/* Its part after the range stays equal, still to come. */
	const int i = last.i1 + (t1 - last.j1);
	merged.i2 = i;
	merged.j2 = t1;
	last.i1 = i;
	last.j1 = t1;
	*next = m - 1;
    } else {
	merged.i2 = last.i2;
	merged.j2 = last.j2;
	if (m < in.size() && in[m].tag != OP_EQUAL) {
	    merged.i2 = in[m].i2;
	    merged.j2 = in[m].j2;
	    ++m;
	}
	*next = m;
    }
    merged.tag = (merged.i1 == merged.i2) ? OP_INSERT : OP_REPLACE;
    out->push_back(merged);
}

/*
 *----------------------------------------------------------------------
 *
 * RegionEnd --
 *
 *	The piece after the end tag that closes the excluded region (svg or
 *	math) whose start tag is piece k, or 0 if the text ends inside it.
 *	A self-closing svg or math is its own region.
 *
 *----------------------------------------------------------------------
 */

size_t
RegionEnd(
    const UnitList &units,
    size_t k)
{
    if (units[k].flags & UF_SELF_CLOSING) {
	return k + 1;
    }
    for (size_t j = k + 1; j + 1 < units.size(); ++j) {
	if (!(units[j].flags & UF_EXCLUDED)) {
	    return (units[j].flags & UF_CLOSES_REGION) ? j + 1 : 0;
	}
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * TagsBalanced --
 *
 *	Are the tags of the bytes [p, end) (an svg or math element, from
 *	its start tag to the end of its end tag) balanced as a reader of
 *	tags alone reads them: every element opened that is neither void
 *	nor written "/>" closed by an end tag of its name, in any case,
 *	properly nested? A browser forgives more inside foreign content,
 *	but a mark must hold a balanced fragment as it stands. Elements
 *	nested deeper than kMaxDepth count as unbalanced.
 *
 *----------------------------------------------------------------------
 */

bool
TagsBalanced(
    const char *p,
    const char *end)
{
    const size_t kMaxDepth = 256;
    std::string_view open[kMaxDepth];
    size_t depth = 0;
    auto isNameByte = [](unsigned char c) {
	return c != '>' && c != '/' && !IsHtmlSpace(c);
    };
    auto same = [](std::string_view x, std::string_view y) {
	return x.size() == y.size()
		&& strncasecmp(x.data(), y.data(), x.size()) == 0;
    };
    while (p < end) {
	if (*p != '<') {
	    ++p;
	    continue;
	}
	if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
	    static const char kCommentEnd[] = "-->";
	    const char *close = std::search(p + 4, end, kCommentEnd,
		    kCommentEnd + 3);
	    p = (close == end) ? end : close + 3;
	    continue;
	}
	const bool isEnd = p + 1 < end && p[1] == '/';
	const char *name = p + (isEnd ? 2 : 1);
	if (name < end && (isEnd || *name == '!' || *name == '?')
		&& !std::isalpha(static_cast<unsigned char>(*name))) {
	    /* "</" and no letter, "<!", "<?": a bogus comment, to ">". */
	    const char *close = std::find(name, end, '>');
	    p = (close == end) ? end : close + 1;
	    continue;
	}
	if (name >= end || !std::isalpha(static_cast<unsigned char>(*name))) {
	    ++p;
	    continue;
	}
	const char *q = name;
	while (q < end && isNameByte(static_cast<unsigned char>(*q))) {
	    ++q;
	}
	const std::string_view tag(name, static_cast<size_t>(q - name));
	/* To the tag's ">", past quoted values. */
	char quote = 0;
	while (q < end && (quote != 0 || *q != '>')) {
	    if (quote != 0) {
		quote = (*q == quote) ? 0 : quote;
	    } else if (*q == '"' || *q == '\'') {
		quote = *q;
	    }
	    ++q;
	}
	if (q == end) {
	    return false;
	}
	const bool selfClosing = q[-1] == '/';
	p = q + 1;
	if (isEnd) {
	    if (depth == 0 || !same(open[depth - 1], tag)) {
		return false;
	    }
	    --depth;
	} else if (!selfClosing && !(ElementFlags(ElementOf(tag.data(),
		tag.size())) & EF_VOID)) {
	    if (depth == kMaxDepth) {
		return false;
	    }
	    open[depth++] = tag;
	}
    }
    return depth == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * SourcesAloneChanged --
 *
 *	Do the edits of ops within the new text's tokens [t0, t1) (a
 *	picture) change its sources alone: on the new side nothing but
 *	source and picture tags, on the old side no word and no img? Else another mark
 *	(an image added or removed inside it) would stand in the picture's
 *	mark of form.
 *
 *----------------------------------------------------------------------
 */

bool
SourcesAloneChanged(
    const Diff &diff,
    const std::pmr::vector<Opcode> &ops,
    int t0,
    int t1)
{
    auto is = [](const TokenText &t, const char *name, size_t n) {
	return static_cast<size_t>(t.length) > n
		&& strncasecmp(t.bytes, name, n) == 0;
    };
    auto from = std::upper_bound(ops.begin(), ops.end(), t0,
	    [](int t, const Opcode &o) { return t < o.j2; });
    for (auto o = from; o != ops.end() && o->j1 < t1; ++o) {
	if (o->tag == OP_EQUAL) {
	    continue;
	}
	for (int j = std::max(o->j1, t0); j < std::min(o->j2, t1); ++j) {
	    const TokenText &t = (*diff.b)[j];
	    if (!is(t, "<source", 7) && !is(t, "</source", 8)
		    && !is(t, "<picture", 8) && !is(t, "</picture", 9)) {
		return false;
	    }
	}
	/* An edit that reaches out of the picture removes what stood
	 * around it; one within it must remove no word and no image. */
	for (int i = o->i1; o->j1 >= t0 && o->j2 <= t1 && i < o->i2; ++i) {
	    const TokenText &t = (*diff.a)[i];
	    if (t.bytes[0] != '<' || is(t, "<img", 4)) {
		return false;
	    }
	}
    }
    return true;
}

bool
IsEmbedStart(
    const HtmlUnit &u)
{
    return u.kind == UNIT_START && !(u.flags & UF_EXCLUDED)
	    && (u.name == EL_SVG || u.name == EL_MATH);
}

/*
 *----------------------------------------------------------------------
 *
 * SeenForm --
 *
 *	Appends to *seen what a reader sees of the bytes [at, end), an svg
 *	or math element: its text with each run of whitespace one space,
 *	its tags with their names and attributes but id, class and the
 *	data- attributes, which draw nothing; comments left out. Names are
 *	lowered, so that case does not count either.
 *
 *----------------------------------------------------------------------
 */

void
SeenForm(
    const char *at,
    const char *end,
    std::string *seen)
{
    auto space = [](char c) {
	return IsHtmlSpace(static_cast<unsigned char>(c));
    };
    auto lower = [](char c) {
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    while (at < end) {
	if (end - at >= 4 && std::memcmp(at, "<!--", 4) == 0) {
	    static const char kCommentEnd[] = "-->";
	    const char *close = std::search(at + 4, end, kCommentEnd,
		    kCommentEnd + 3);
	    at = (close == end) ? end : close + 3;
	    continue;
	}
	if (*at != '<' || at + 1 == end || !(std::isalpha(
		static_cast<unsigned char>(at[1])) || at[1] == '/')) {
	    if (space(*at)) {
		if (seen->empty() || seen->back() != ' ') {
		    seen->push_back(' ');
		}
	    } else {
		seen->push_back(*at);
	    }
	    ++at;
	    continue;
	}
	/* A tag: its name, then each attribute but those that draw
	 * nothing, each followed by a space. */
	seen->push_back('<');
	++at;
	while (at < end && !space(*at) && *at != '>' && *at != '/') {
	    seen->push_back(lower(*at++));
	}
	if (at < end && *at == '/' && seen->back() == '<') {
	    seen->push_back(*at++);	/* An end tag. */
	    while (at < end && !space(*at) && *at != '>') {
		seen->push_back(lower(*at++));
	    }
	}
	while (at < end && *at != '>') {
	    if (space(*at) || *at == '/') {
		++at;
		continue;
	    }
	    const size_t name = seen->size();
	    seen->push_back(' ');
	    while (at < end && !space(*at) && *at != '=' && *at != '>'
		    && *at != '/') {
		seen->push_back(lower(*at++));
	    }
	    const std::string_view attr(seen->data() + name + 1,
		    seen->size() - name - 1);
	    const bool drawsNothing = attr == "id" || attr == "class"
		    || attr.substr(0, 5) == "data-";
	    while (at < end && space(*at)) {
		++at;
	    }
	    if (at < end && *at == '=') {
		seen->push_back(*at++);
		while (at < end && space(*at)) {
		    ++at;
		}
		if (at < end && (*at == '"' || *at == '\'')) {
		    const char quote = *at++;
		    while (at < end && *at != quote) {
			seen->push_back(*at++);
		    }
		    at += (at < end);
		} else {
		    while (at < end && !space(*at) && *at != '>') {
			seen->push_back(*at++);
		    }
		}
	    }
	    if (drawsNothing) {
		seen->resize(name);
	    }
	}
	at += (at < end);
	seen->push_back('>');
    }
}

/*
 *----------------------------------------------------------------------
 *
 * OldRegion --
 *
 *	The bytes of the old text that the alignment matches with the new
 *	text's tokens [t0, t1): from the old token of the first, if it is
 *	kept, else from the start of the operation that holds it, to the
 *	end of the old token of the last, or the end of its operation.
 *
 *----------------------------------------------------------------------
 */

void
OldRegion(
    const Diff &diff,
    int t0,
    int t1,
    uint32_t *from,
    uint32_t *to)
{
    const std::pmr::vector<Opcode> &ops = *diff.opcodes;
    auto holding = [&](int t) {
	auto it = std::upper_bound(ops.begin(), ops.end(), t,
		[](int k, const Opcode &op) { return k < op.j2; });
	return (it == ops.end()) ? ops.end() - 1 : it;
    };
    const Opcode &a = *holding(t0);
    const int i0 = (a.tag == OP_EQUAL) ? a.i1 + (t0 - a.j1) : a.i1;
    const Opcode &b = *holding(t1 - 1);
    const int i1 = (b.tag == OP_EQUAL) ? b.i1 + (t1 - b.j1) : b.i2;
    *from = TokenOffset(*diff.a, diff.atext, diff.alength, i0);
    *to = TokenOffset(*diff.a, diff.atext, diff.alength, std::max(i0, i1));
}

/* The edit operation that a change of the new text's tokens [t0, t1) is
 * counted in: the first that is not equal and lies inside them, else the
 * first that is not equal and touches them; SIZE_MAX when none does. The
 * search starts at *n, which moves on to the first operation that
 * touches them or lies after them. */
size_t
ChangedOperation(
    const std::pmr::vector<Opcode> &ops,
    size_t *n,
    int t0,
    int t1)
{
    while (*n < ops.size() && ops[*n].j2 <= t0 && !Touches(ops[*n], t0, t1)) {
	++*n;
    }
    size_t touching = SIZE_MAX;
    for (size_t k = *n; k < ops.size() && ops[k].j1 < t1; ++k) {
	if (ops[k].tag == OP_EQUAL || !Touches(ops[k], t0, t1)) {
	    continue;
	}
	if (ops[k].j1 >= t0 && ops[k].j2 <= t1) {
	    return k;
	}
	touching = std::min(touching, k);
    }
    return touching;
}

/*
 *----------------------------------------------------------------------
 *
 * PictureSpan --
 *
 *	The pieces of the picture whose start tag is piece k: the piece of
 *	its end tag in *end and that of its img in *image (SIZE_MAX for
 *	none).
 *
 * Results:
 *	False if the text ends before its end tag, or the picture holds
 *	anything but sources, images, whitespace and comments (a picture
 *	left open around other content is not one image, and a mark of it
 *	would hold no balanced fragment).
 *
 *----------------------------------------------------------------------
 */

bool
PictureSpan(
    const UnitList &units,
    size_t k,
    size_t *end,
    size_t *image)
{
    *image = SIZE_MAX;
    for (size_t e = k + 1; e + 1 < units.size(); ++e) {
	const HtmlUnit &u = units[e];
	if (u.kind == UNIT_ENDTAG && u.name == EL_PICTURE) {
	    *end = e;
	    return true;
	}
	if (u.kind == UNIT_START && u.name == EL_IMG && *image == SIZE_MAX) {
	    *image = e;
	}
	const bool held = (u.kind == UNIT_START && (u.name == EL_SOURCE
		|| u.name == EL_IMG)) || u.kind == UNIT_COMMENT
		|| (u.kind == UNIT_TEXT && !(u.flags & UF_WORDS));
	if (!held) {
	    return false;
	}
    }
    return false;
}

bool
IsPictureStart(
    const HtmlUnit &u)
{
    return u.kind == UNIT_START && u.name == EL_PICTURE
	    && !(u.flags & UF_EXCLUDED);
}

/* The new text's tokens [*t0, *t1) of the bytes [from, to). */
void
TokensOf(
    const Diff &diff,
    uint32_t from,
    uint32_t to,
    int *t0,
    int *t1)
{
    *t0 = TokenAt(*diff.b, diff.btext, from);
    *t1 = TokenAt(*diff.b, diff.btext, to - 1) + 1;
}

/*
 *----------------------------------------------------------------------
 *
 * EnclosingEmbed --
 *
 *	The start tag of the picture, svg or math element that piece k is
 *	or lies in (for a picture: its start tag, sources, img, whitespace
 *	and comments), or SIZE_MAX for none. The walk back through an svg
 *	or math goes no lower than piece floor: a piece of the region there
 *	lies in the element last found, last.
 *
 *----------------------------------------------------------------------
 */

size_t
EnclosingEmbed(
    const UnitList &units,
    size_t k,
    size_t floor,
    size_t last)
{
    const HtmlUnit &u = units[k];
    if (IsPictureStart(u) || IsEmbedStart(u)) {
	return k;
    }
    if ((u.flags & UF_EXCLUDED) || (u.flags & UF_CLOSES_REGION)) {
	size_t j = k - ((u.flags & UF_EXCLUDED) ? 0 : 1);
	while (j > floor && (units[j].flags & UF_EXCLUDED)) {
	    --j;
	}
	if (units[j].flags & UF_EXCLUDED) {
	    return last;
	}
	return IsEmbedStart(units[j]) ? j : SIZE_MAX;
    }
    /* A picture holds a few pieces. */
    for (size_t j = k, steps = 0; steps < 64; --j, ++steps) {
	const HtmlUnit &v = units[j];
	if (IsPictureStart(v)) {
	    return j;
	}
	const bool held = (v.kind == UNIT_START && (v.name == EL_SOURCE
		|| v.name == EL_IMG)) || v.kind == UNIT_COMMENT
		|| (v.kind == UNIT_TEXT && !(v.flags & UF_WORDS))
		|| (j == k && v.kind == UNIT_ENDTAG && v.name == EL_PICTURE);
	if (!held || j == 0) {
	    break;
	}
    }
    return SIZE_MAX;
}

/*
 *----------------------------------------------------------------------
 *
 * TouchedEmbeds --
 *
 *	The start tags of the pictures, svg and math elements of the new
 *	text (cut into units) that an edit operation of ops that is not
 *	equal touches, in the order of the text, into *starts: only the
 *	changed stretches are looked at, so that a page with few changes
 *	costs little.
 *
 *----------------------------------------------------------------------
 */

void
TouchedEmbeds(
    const Diff &diff,
    const std::pmr::vector<Opcode> &ops,
    const UnitList &units,
    std::pmr::vector<uint32_t> *starts)
{
    size_t floor = 0, last = SIZE_MAX;
    auto add = [&](size_t k) {
	if (k != SIZE_MAX && (starts->empty() || starts->back() < k)) {
	    starts->push_back(static_cast<uint32_t>(k));
	}
    };
    for (const Opcode &op : ops) {
	if (op.tag == OP_EQUAL) {
	    continue;
	}
	const uint32_t from = TokenOffset(*diff.b, diff.btext, diff.blength,
		op.j1);
	const uint32_t to = TokenOffset(*diff.b, diff.btext, diff.blength,
		op.j2);
	/* The piece that holds from: galloping on from the last one, as
	 * the operations come in the order of the text. */
	size_t k = floor, step = 1;
	while (k + step < units.size() && units[k + step].start <= from) {
	    k += step;
	    step *= 2;
	}
	size_t high = std::min(k + step, units.size());
	while (high - k > 1) {
	    const size_t middle = k + (high - k) / 2;
	    if (units[middle].start <= from) {
		k = middle;
	    } else {
		high = middle;
	    }
	}
	if (k + 1 >= units.size()) {
	    break;			/* At the end of the text. */
	}
	last = EnclosingEmbed(units, k, floor, last);
	add(last);
	for (++k; k + 1 < units.size() && units[k].start < to; ++k) {
	    if (IsPictureStart(units[k]) || IsEmbedStart(units[k])) {
		add(k);
		last = k;
	    }
	}
	floor = k - 1;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * WholePictures --
 *
 *	Makes each picture of the new text (cut into bunits) that the edit
 *	operations *ops of diff change in part one operation, with the
 *	operations beside it that are not equal, so that its old image is
 *	removed and the picture added whole (a picture is never marked in
 *	part: no mark may stand between its sources and its img). A picture
 *	that the operations keep, or add whole, or whose img they keep (its
 *	sources changed, FindEmbedChanges), stays as it is. The pictures,
 *	svg and math elements that the changed operations touch are listed
 *	in *embeds, by their start tags' pieces, for FindEmbedChanges: the
 *	operations made one touch no other.
 *
 *----------------------------------------------------------------------
 */

void
WholePictures(
    const Diff &diff,
    const UnitList &bunits,
    std::pmr::vector<Opcode> *ops,
    std::pmr::vector<uint32_t> *embeds)
{
    TouchedEmbeds(diff, *ops, bunits, embeds);
    if (embeds->empty()) {
	return;
    }
    std::pmr::vector<Opcode> out(ops->get_allocator().resource());
    size_t next = 0;
    bool merged = false;
    for (const uint32_t k : *embeds) {
	size_t e, image;
	if (!IsPictureStart(bunits[k])) {
	    continue;
	}
	if (!PictureSpan(bunits, k, &e, &image)) {
	    continue;
	}
	if (!merged) {
	    out.reserve(ops->size() + 4);
	    merged = true;
	}
	int t0, t1;
	TokensOf(diff, bunits[k].start, bunits[e + 1].start, &t0, &t1);
	MergeRange(diff, *ops, &next, t0, t1, (image == SIZE_MAX) ? -1
		: TokenAt(*diff.b, diff.btext, bunits[image].start), &out);
    }
    if (merged) {
	out.insert(out.end(), ops->begin() + next, ops->end());
	ops->swap(out);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FindEmbedChanges --
 *
 *	Finds, among the elements embeds (WholePictures), the svg and math
 *	elements of the new text (cut into bunits) that the alignment of
 *	diff changed: an operation that is not equal
 *	touches one, and the old bytes it is matched with, which hold an
 *	element of its name, look otherwise (SeenForm); and the pictures whose img it keeps, their sources
 *	changed.
 *
 * Results:
 *	A mark of form for each, the whole element, with the title
 *	"diagram changed" (svg), "formula changed" (math) or "image
 *	sources changed" (a picture), added to
 *	*marks in the order of the text; its operation is the first
 *	changed one inside it, else the first that touches it
 *	(ChangedOperation). With titles null, the titles are
 *	empty.
 *
 *----------------------------------------------------------------------
 */

void
FindEmbedChanges(
    const Diff &diff,
    const UnitList &bunits,
    const std::pmr::vector<uint32_t> &embeds,
    std::pmr::vector<FormChange> *marks,
    std::pmr::vector<char> *titles)
{
    const size_t before = marks->size();
    const std::pmr::vector<Opcode> &ops = *diff.opcodes;
    size_t n = 0;
    std::string oldSeen, newSeen;
    auto mark = [&](uint32_t open, uint32_t close, size_t op,
	    const char *title) {
	const uint32_t at = (titles == nullptr) ? 0
		: static_cast<uint32_t>(titles->size());
	const uint32_t length = (titles == nullptr) ? 0
		: static_cast<uint32_t>(std::strlen(title));
	if (titles != nullptr) {
	    titles->insert(titles->end(), title, title + length);
	}
	marks->push_back({open, close, static_cast<uint32_t>(op), at, length,
		true});
    };
    if (embeds.empty()) {
	return;
    }
    for (const uint32_t k : embeds) {
	const HtmlUnit &u = bunits[k];
	int t0, t1;
	if (IsPictureStart(u)) {
	    /* Its img kept, its sources changed (WholePictures leaves
	     * it so). */
	    size_t e, image;
	    if (!PictureSpan(bunits, k, &e, &image)) {
		continue;
	    }
	    if (image == SIZE_MAX || !(u.flags & UF_OK_BEFORE)) {
		continue;
	    }
	    const uint32_t close = bunits[e + 1].start;
	    TokensOf(diff, u.start, close, &t0, &t1);
	    const size_t op = ChangedOperation(ops, &n, t0, t1);
	    const int ti = TokenAt(*diff.b, diff.btext, bunits[image].start);
	    auto holding = std::upper_bound(ops.begin(), ops.end(), ti,
		    [](int t, const Opcode &o) { return t < o.j2; });
	    if (op != SIZE_MAX && holding != ops.end()
		    && holding->tag == OP_EQUAL
		    && !ImageTextOnly(diff, ops[op])
		    && SourcesAloneChanged(diff, ops, t0, t1)) {
		mark(u.start, close, op, "image sources changed");
	    }
	    continue;
	}
	if (!IsEmbedStart(u)) {
	    continue;
	}
	const size_t e = RegionEnd(bunits, k);
	if (e == 0) {
	    break;		/* The text ends inside it. */
	}
	const uint32_t open = u.start, close = bunits[e].start;
	TokensOf(diff, open, close, &t0, &t1);
	const size_t op = ChangedOperation(ops, &n, t0, t1);
	if (op == SIZE_MAX || !(u.flags & UF_OK_BEFORE)) {
	    continue;
	}
	uint32_t afrom, ato;
	OldRegion(diff, t0, t1, &afrom, &ato);
	oldSeen.clear();
	newSeen.clear();
	SeenForm(diff.atext + afrom, diff.atext + ato, &oldSeen);
	SeenForm(diff.btext + TokenOffset(*diff.b, diff.btext, diff.blength,
		t0), diff.btext + TokenOffset(*diff.b, diff.btext,
		diff.blength, t1), &newSeen);
	/* Changed where the old bytes hold one of its name too; else it
	 * was added. */
	const char *name = (u.name == EL_SVG) ? "<svg" : "<math";
	const size_t at = oldSeen.find(name);
	const size_t after = at + std::strlen(name);
	const bool inOld = at != std::string::npos && (after == oldSeen.size()
		|| oldSeen[after] == ' ' || oldSeen[after] == '>'
		|| oldSeen[after] == '/');
	if (inOld && oldSeen != newSeen
		&& TagsBalanced(diff.btext + open, diff.btext + close)) {
	    mark(open, close, op, (u.name == EL_SVG) ? "diagram changed"
		    : "formula changed");
	}
    }
    std::inplace_merge(marks->begin(), marks->begin() + before, marks->end(),
	    [](const FormChange &x, const FormChange &y) {
	return x.open < y.open;
    });
}
