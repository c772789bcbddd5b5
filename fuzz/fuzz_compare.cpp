/*
 * fuzz_compare.cpp --
 *
 *	"tagdelta compare" in both modes. The input is split at its first 0xFF
 *	byte into the old and the new text (no 0xFF: both texts are the
 *	input).
 *
 *	A text with a raw NUL byte must be refused in both modes. Otherwise
 *	the command must succeed, and, unless a text holds one of the four
 *	marks itself (then only the status is checked):
 *
 *	- the marks come in pairs, "<ins>" ... "</ins>" and "<del>" ...
 *	  "</del>", never one inside another, never empty;
 *	- no structural tag stands inside a mark, and no mark opens on a
 *	  token that is only whitespace;
 *	- without its marks, the full result holds every token of both
 *	  texts in order (both texts are subsequences of it), and is exactly
 *	  what the opcodes of the two token lists call for: removed and added
 *	  runs as they are, unchanged runs from the new text, or " ... " for
 *	  each of them in changes-only mode;
 *	- both modes mark the same runs in the same way;
 *	- a text compared with itself comes back unchanged.
 */

#include "harness.h"

#include <cstring>

using fuzz::Fail;
using fuzz::Quote;

namespace {

const char *const kMarks[] = {"<ins>", "</ins>", "<del>", "</del>"};

bool
HoldsMark(const std::string &s)
{
    for (const char *m : kMarks) {
	if (s.find(m) != std::string::npos) {
	    return true;
	}
    }
    return false;
}

/* The tokens of a text, cut as the tokenizer cuts them. */
std::vector<std::string>
Tokens(const std::string &s)
{
    std::vector<std::string> out;
    std::string cur;
    bool inTag = false;
    for (char c : s) {
	if (inTag) {
	    cur += c;
	    if (c == '>') {
		out.push_back(cur);
		cur.clear();
		inTag = false;
	    }
	} else if (c == '<') {
	    if (!cur.empty()) {
		out.push_back(cur);
	    }
	    cur.assign(1, c);
	    inTag = true;
	} else {
	    cur += c;
	    if (fuzz::IsWhitespace(static_cast<unsigned char>(c))) {
		out.push_back(cur);
		cur.clear();
	    }
	}
    }
    if (!cur.empty()) {
	out.push_back(cur);
    }
    return out;
}

bool
IsStructural(const std::string &t)
{
    static const char *const exact[] = {
	"<p>", "<ul>", "<li>", "<ol>", "<a>", "</a>", "</ul>", "</ol>",
	"<b>", "</b>", "<em>", "</em>"
    };
    for (const char *e : exact) {
	if (t == e) {
	    return true;
	}
    }
    return t.size() > 3 && t.back() == '>'
	    && (t.compare(0, 3, "<p ") == 0 || t.compare(0, 3, "<a ") == 0);
}

bool
WhitespaceOnly(const std::string &t)
{
    for (char c : t) {
	if (!fuzz::IsWhitespace(static_cast<unsigned char>(c))) {
	    return false;
	}
    }
    return true;
}

bool
IsSubsequence(const std::string &needle, const std::string &hay)
{
    size_t p = 0;
    for (char c : hay) {
	if (p < needle.size() && needle[p] == c) {
	    ++p;
	}
    }
    return p == needle.size();
}

/*
 * A result taken apart: its text without the marks, and the marked
 * stretches in order, each as its mark ('i' or 'd') and its content.
 */
struct Marked {
    std::string plain;
    std::vector<std::pair<char, std::string>> runs;
};

/*
 * Splits a result at its marks and checks their placement. The texts hold
 * no mark, and a mark stands only between whole tokens, so every
 * occurrence of a mark's bytes in the result is a mark.
 */
Marked
Dissect(
    const std::string &out,
    const char *mode)
{
    Marked m;
    char open = 0;
    std::string content;
    size_t p = 0;
    while (p < out.size()) {
	int which = -1;
	for (int k = 0; k < 4; ++k) {
	    if (out.compare(p, std::strlen(kMarks[k]), kMarks[k]) == 0) {
		which = k;
		break;
	    }
	}
	if (which < 0) {
	    m.plain += out[p];
	    if (open) {
		content += out[p];
	    }
	    ++p;
	    continue;
	}
	const char kind = which < 2 ? 'i' : 'd';
	const bool start = (which % 2 == 0);
	if (start) {
	    if (open) {
		Fail("%s: %s opens inside an open mark at byte %zu of %s",
			mode, kMarks[which], p, Quote(out).c_str());
	    }
	    open = kind;
	    content.clear();
	} else {
	    if (open != kind) {
		Fail("%s: %s at byte %zu closes no matching mark in %s", mode,
			kMarks[which], p, Quote(out).c_str());
	    }
	    std::vector<std::string> tokens = Tokens(content);
	    if (tokens.empty()) {
		Fail("%s: empty mark at byte %zu of %s", mode, p,
			Quote(out).c_str());
	    }
	    if (WhitespaceOnly(tokens[0])) {
		Fail("%s: mark opens on the whitespace token %s in %s", mode,
			Quote(tokens[0]).c_str(), Quote(out).c_str());
	    }
	    for (const std::string &t : tokens) {
		if (IsStructural(t)) {
		    Fail("%s: structural tag %s inside a mark in %s", mode,
			    Quote(t).c_str(), Quote(out).c_str());
		}
	    }
	    m.runs.emplace_back(kind, content);
	    open = 0;
	}
	p += std::strlen(kMarks[which]);
    }
    if (open) {
	Fail("%s: a mark is left open at the end of %s", mode,
		Quote(out).c_str());
    }
    return m;
}

/*
 * What the result without its marks must be: the opcodes of the two
 * token lists (from "tagdelta getopcodes") walked in order.
 */
void
Expected(
    const std::string &s1,
    const std::string &s2,
    std::string *full,
    std::string *changes)
{
    std::vector<std::string> a, b;
    std::vector<Tcl_Obj *> ops;
    const fuzz::Outcome o = fuzz::TokenOpcodes(s1, s2, &a, &b, &ops);
    full->clear();
    changes->clear();
    for (Tcl_Obj *op : ops) {
	const fuzz::Opcode o = fuzz::ReadOpcode(op, a.size(), b.size());
	const std::string &tag = o.tag;
	const int i1 = o.i1, i2 = o.i2, j1 = o.j1, j2 = o.j2;
	std::string removed, added;
	for (int i = i1; i < i2; ++i) {
	    removed += a[i];
	}
	for (int j = j1; j < j2; ++j) {
	    added += b[j];
	}
	if (tag == "equal") {
	    *full += added;
	    *changes += " ... ";
	} else {
	    *full += removed + added;
	    *changes += removed + added;
	}
    }
}

void
Check(
    const std::string &s1,
    const std::string &s2)
{
    std::string full, changes;
    if (!fuzz::MarkedTexts("compare", s1, s2, &full, &changes)) {
	return;
    }
    const std::string same =
	    fuzz::MarkedText("compare", s2, s2, false, TCL_OK);
    if (same != s2) {
	Fail("compare of %s with itself gave %s", Quote(s2).c_str(),
		Quote(same).c_str());
    }
    if (HoldsMark(s1) || HoldsMark(s2)) {
	return;
    }

    Marked mf = Dissect(full, "compare");
    Marked mc = Dissect(changes, "compare -changesonly");
    if (!IsSubsequence(s2, mf.plain) || !IsSubsequence(s1, mf.plain)) {
	Fail("compare of %s and %s: %s without its marks does not hold both "
		"texts", Quote(s1).c_str(), Quote(s2).c_str(),
		Quote(full).c_str());
    }
    std::string wantFull, wantChanges;
    Expected(s1, s2, &wantFull, &wantChanges);
    if (mf.plain != wantFull) {
	Fail("compare of %s and %s: %s without its marks, not %s",
		Quote(s1).c_str(), Quote(s2).c_str(), Quote(mf.plain).c_str(),
		Quote(wantFull).c_str());
    }
    if (mc.plain != wantChanges) {
	Fail("compare -changesonly of %s and %s: %s without its marks, not %s",
		Quote(s1).c_str(), Quote(s2).c_str(), Quote(mc.plain).c_str(),
		Quote(wantChanges).c_str());
    }
    if (mf.runs != mc.runs) {
	Fail("compare of %s and %s marks other runs than -changesonly: %s / "
		"%s", Quote(s1).c_str(), Quote(s2).c_str(),
		Quote(full).c_str(), Quote(changes).c_str());
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    fuzz::CheckTextPair(data, size, Check);
    return 0;
}
