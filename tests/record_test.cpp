/*
 * record_test.cpp --
 *
 *	What no script can see: the index that the record of an interpreter
 *	holds after each command, the longest-run search (each of its ways)
 *	against the plain matcher of plainmatch.h, the marked runs with empty
 *	marks, and the lifetime of the command's state.
 */

#include "html/html.h"
#include "keyedhash.h"
#include "plainmatch.h"
#include "search.h"
#include "testcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

Tcl_Interp *interp;
TagDeltaInfo *info;

/* Runs a script, which must succeed. */
std::string
Eval(const std::string &script)
{
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
	std::fprintf(stderr, "%s: script failed: %s\n  %s\n", currentTest,
		script.c_str(), Tcl_GetStringResult(interp));
	++failures;
    }
    return Tcl_GetStringResult(interp);
}

/* The index as plain data: token -> positions, and the popular set. */
struct IndexState {
    std::map<std::string, std::vector<int>> b2j;
    std::map<std::string, int> popular;
    bool operator==(const IndexState &o) const {
	return b2j == o.b2j && popular == o.popular;
    }
};

IndexState
ReadIndex(const TagDeltaInfo *from = nullptr)
{
    const TagDeltaInfo *info = from ? from : ::info;
    IndexState idx;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->b2j, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	const char *key = static_cast<const char *>(Tcl_GetHashKey(info->b2j, h));
	Tcl_Obj *list = static_cast<Tcl_Obj *>(Tcl_GetHashValue(h));
	Tcl_Size n;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(nullptr, list, &n, &elems) != TCL_OK) {
	    ++failures;
	    continue;
	}
	std::vector<int> &pos = idx.b2j[key];
	for (Tcl_Size k = 0; k < n; ++k) {
	    int v = -1;
	    Tcl_GetIntFromObj(nullptr, elems[k], &v);
	    pos.push_back(v);
	}
    }
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->popular, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	idx.popular[static_cast<const char *>(Tcl_GetHashKey(info->popular, h))] = 1;
	if (Tcl_GetHashValue(h) != nullptr) {
	    ++failures;
	}
    }
    return idx;
}

/* "u0 u1 ... u<n-1>" with tok at the given positions. */
std::string
ListWith(int n, const std::string &tok, const std::vector<int> &positions)
{
    std::vector<std::string> items(n);
    for (int k = 0; k < n; ++k) {
	items[k] = "u" + std::to_string(k);
    }
    for (int p : positions) {
	items[p] = tok;
    }
    std::string s;
    for (int k = 0; k < n; ++k) {
	s += (k ? " " : "") + items[k];
    }
    return s;
}

std::vector<int>
Range(int from, int to, int step)
{
    std::vector<int> v;
    for (int k = from; k < to; k += step) {
	v.push_back(k);
    }
    return v;
}

void
BuildIndex(const std::string &b)
{
    Eval("tagdelta getmatchingblocks {} {" + b + "}");
}

void
TestThresholds()
{
    currentTest = "popularity thresholds";
    struct Case {
	int n;
	std::vector<int> positions;
	bool popular;
    } cases[] = {
	{199, Range(0, 150, 1), false},
	{200, {3, 60, 120}, false},
	{200, {3, 60, 120, 180}, true},
	{300, {3, 60, 120, 180}, false},
	{300, {3, 60, 120, 180, 240}, true},
	{1000, Range(5, 1000, 91), false},		/* 11 occurrences */
	{1000, Range(5, 1000, 85), true},		/* 12 occurrences */
	/* Popular at the fourth occurrence, started again at the fifth and
	 * sixth, and purged at the end. */
	{200, {5, 60, 120, 180, 190, 195}, true},
    };
    for (const Case &c : cases) {
	BuildIndex(ListWith(c.n, "T", c.positions));
	IndexState idx = ReadIndex();
	bool listed = idx.b2j.count("T") != 0;
	CHECK(listed == !c.popular);
	CHECK((idx.popular.count("T") != 0) == c.popular);
	if (listed) {
	    CHECK(idx.b2j["T"] == c.positions);
	}
	/* Every other token is listed once, and nothing else is popular. */
	CHECK(idx.popular.size() == (c.popular ? 1u : 0u));
	CHECK(idx.b2j.size() == c.n - c.positions.size() + (listed ? 1 : 0));
	CHECK(idx.b2j["u1"] == std::vector<int>{1} || c.positions[1] == 1);
    }
}

void
TestCache()
{
    currentTest = "cache decided by the text";
    Eval("set b1 [list {a b} c {a b} d]");
    Eval("tagdelta getmatchingblocks {} $b1");
    const char *cached = info->cached_b;
    CHECK(cached != nullptr && std::strcmp(cached, "{a b} c {a b} d") == 0);
    IndexState before = ReadIndex();
    Tcl_HashEntry *h = Tcl_FindHashEntry(info->b2j, "a b");
    Tcl_Obj *listBefore = h ? static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)) : nullptr;

    /* The same text in a new object: no rebuild. */
    Eval("tagdelta getmatchingblocks {c} [string range $b1 0 end]");
    CHECK(info->cached_b == cached);
    h = Tcl_FindHashEntry(info->b2j, "a b");
    CHECK(h != nullptr && Tcl_GetHashValue(h) == listBefore);

    /* The same elements with backslashes instead of braces: a rebuild,
     * with the same index. */
    Eval("tagdelta getmatchingblocks {c} {a\\ b c a\\ b d}");
    CHECK(std::strcmp(info->cached_b, "a\\ b c a\\ b d") == 0);
    CHECK(ReadIndex() == before);
    CHECK(before.b2j["a b"] == (std::vector<int>{0, 2}));

    /* A failed command leaves the index as it was. */
    const char *kept = info->cached_b;
    CHECK(Tcl_Eval(interp, "tagdelta getmatchingblocks {x} \"a \\{\"") == TCL_ERROR);
    CHECK(Tcl_Eval(interp, "tagdelta getopcodes \"x \\{\" {y}") == TCL_ERROR);
    CHECK(info->cached_b == kept);

    currentTest = "empty and short lists after popular tokens";
    BuildIndex(ListWith(300, "P", Range(0, 300, 10)));
    CHECK(ReadIndex().popular.size() == 1);
    BuildIndex("p q r q s t");
    IndexState idx = ReadIndex();
    CHECK(idx.popular.empty());
    CHECK(idx.b2j.size() == 5);
    CHECK(idx.b2j["q"] == (std::vector<int>{1, 3}));
    CHECK(idx.b2j["t"] == std::vector<int>{5});
    BuildIndex("");
    CHECK(info->cached_b != nullptr && info->cached_b[0] == '\0');
    CHECK(ReadIndex().b2j.empty() && ReadIndex().popular.empty());
}

std::string
ToTclList(const std::vector<std::string> &items)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const std::string &s : items) {
	Tcl_ListObjAppendElement(nullptr, list,
		Tcl_NewStringObj(s.data(), static_cast<Tcl_Size>(s.size())));
    }
    Tcl_IncrRefCount(list);
    std::string text = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return text;
}

TokenList
Texts(const std::vector<std::string> &items)
{
    TokenList t;
    for (const std::string &s : items) {
	t.push_back({s.data(), static_cast<Tcl_Size>(s.size())});
    }
    return t;
}

void
TestSearchAgainstPlain()
{
    currentTest = "search against the plain search";
    std::mt19937 rng(20261224);
    const int lengths[] = {0, 1, 5, 20, 150, 199, 200, 201, 250, 300, 301, 600};
    int searches = 0;
    /* One run serves every round, as the interpreter's workspace does:
     * nothing of a longer or different earlier run may show through. */
    MatchRun run;
    for (int round = 0; round < 600; ++round) {
	int lena = lengths[rng() % 12], lenb = lengths[rng() % 12];
	int alphabet = 1 + rng() % (round % 3 == 0 ? 4 : 40);
	/* Runs copied from b into a make long matches next to popular
	 * tokens likely. */
	std::vector<std::string> a(lena), b(lenb);
	for (std::string &t : b) {
	    t = "t" + std::to_string(rng() % alphabet);
	}
	if (round % 10 == 5) {
	    a = b;		/* Equal lists, popular tokens and all. */
	    lena = lenb;
	}
	if (round % 10 == 7) {
	    /* Periodic lists with a few edits: equal runs at many offsets,
	     * so that many runs tie for the longest. A short period makes
	     * every token popular in a long list, a long one none. */
	    const int period = (rng() % 2) ? 2 + rng() % 12 : 110 + rng() % 50;
	    const int shift = rng() % period;
	    for (int j = 0; j < lenb; ++j) {
		b[j] = (rng() % 40 == 0) ? "e" + std::to_string(j)
			: "t" + std::to_string(j % period);
	    }
	    for (int i = 0; i < lena; ++i) {
		a[i] = (rng() % 40 == 0) ? "f" + std::to_string(i)
			: "t" + std::to_string((i + shift) % period);
	    }
	}
	for (int i = 0; i < lena && round % 10 != 5 && round % 10 != 7; ++i) {
	    if (lenb > 0 && rng() % 3 != 0) {
		int from = rng() % lenb;
		int len = 1 + rng() % 30;
		for (int k = 0; k < len && i < lena && from + k < lenb; ++k, ++i) {
		    a[i] = b[from + k];
		}
		--i;
	    } else {
		a[i] = "t" + std::to_string(rng() % (alphabet + 2));
	    }
	}
	Eval("tagdelta getmatchingblocks {" + ToTclList(a) + "} {"
		+ ToTclList(b) + "}");

	/* The index equals the one built the plain way. */
	plain::Matcher reference(a, b);
	IndexState expected;
	expected.b2j = reference.b2j();
	for (const std::string &t : reference.popular()) {
	    expected.popular[t] = 1;
	}
	if (!(expected == ReadIndex())) {
	    std::fprintf(stderr, "round %d: index differs from the plain one\n",
		    round);
	    ++failures;
	}
	TokenList at = Texts(a), bt = Texts(b);
	PrepareRun(&run, at, bt);
	PrepareSearch(&run);
	for (int q = 0; q < 25; ++q) {
	    int alo = lena ? rng() % (lena + 1) : 0;
	    int ahi = alo + (lena - alo ? rng() % (lena - alo + 1) : 0);
	    int blo = lenb ? rng() % (lenb + 1) : 0;
	    int bhi = blo + (lenb - blo ? rng() % (lenb - blo + 1) : 0);
	    if (q == 0) {
		alo = 0; ahi = lena; blo = 0; bhi = lenb;
	    }
	    int fi, fj, fk;
	    const plain::Block p = reference.Longest(alo, ahi, blo, bhi);
	    const int pi = p[0], pj = p[1], pk = p[2];
	    for (SearchWay way : {SEARCH_ANY, SEARCH_SCAN_A, SEARCH_SCAN_B,
		    SEARCH_AUTOMATON}) {
		FindLongestMatch(&run, alo, ahi, blo, bhi, &fi, &fj, &fk, way);
		++searches;
		if (pi != fi || pj != fj || pk != fk) {
		    std::fprintf(stderr, "round %d way %d ranges [%d,%d) [%d,%d):"
			    " plain (%d %d %d), search (%d %d %d)\n", round,
			    static_cast<int>(way), alo, ahi, blo, bhi, pi, pj,
			    pk, fi, fj, fk);
		    ++failures;
		    return;
		}
	    }
	}
    }
    CHECK(searches == 600 * 25 * 4);
}

void
TestTaggedOutput()
{
    currentTest = "marked runs";
    const std::vector<std::string> l = {"x ", "<b>", "y"};
    const TokenList tokens = Texts(l);
    struct Row {
	int start, end;
	const char *starttag, *endtag, *expected;
    } rows[] = {
	{0, 2, "<del>", "", "<del>x <b><del>y"},
	{0, 2, "", "</del>", "x </del><b>y</del>"},
	{0, 2, "<ins>", "</ins>", "<ins>x </ins><b><ins>y</ins>"},
	{2, 1, "<ins>", "</ins>", ""},
	{-3, 0, "<ins>", "</ins>", "<ins>x </ins>"},
	{2, 9, "<ins>", "</ins>", "<ins>y</ins>"},
    };
    for (const Row &r : rows) {
	/* Counted, then written into exactly that room. */
	Output count = {nullptr, 0};
	TaggedOutput(&count, tokens, r.start, r.end, r.starttag, r.endtag);
	std::vector<char> text(count.length + 1, '\0');
	Output out = {text.data(), 0};
	TaggedOutput(&out, tokens, r.start, r.end, r.starttag, r.endtag);
	CHECK(out.length == count.length);
	CHECK(std::strcmp(text.data(), r.expected) == 0);
    }

    struct TagCase {
	const char *token;
	int isTag;
    } tags[] = {
	{"<p>", 1}, {"<ul>", 1}, {"<li>", 1}, {"<ol>", 1}, {"<a>", 1},
	{"</a>", 1}, {"</ul>", 1}, {"</ol>", 1}, {"<b>", 1}, {"</b>", 1},
	{"<em>", 1}, {"</em>", 1}, {"<p >", 1}, {"<p class=x>", 1},
	{"<a href='u'>", 1}, {"</p>", 0}, {"</li>", 0}, {"<P>", 0},
	{"<pre>", 0}, {"<br>", 0}, {"<a href=x", 0}, {"<>", 0}, {"<", 0},
	{"", 0}, {"<p\tclass=x>", 0}, {"<a\nhref=x>", 0}, {"<em >", 0},
	{"p>", 0}, {"<b", 0}, {"<p>>", 0}, {"<<p>", 0},
    };
    for (const TagCase &t : tags) {
	CHECK(IsTag(t.token, static_cast<Tcl_Size>(std::strlen(t.token)))
		== t.isTag);
    }
    /* A token is read by its length, not up to a NUL. */
    CHECK(IsTag("<b>x", 3) == 1);
    CHECK(EmptyTrimmed("", 0) == 1);
    CHECK(EmptyTrimmed(" \t\n\v\f\r", 6) == 1);
    CHECK(EmptyTrimmed(" x ", 3) == 0);
    CHECK(EmptyTrimmed("\xc2\xa0", 2) == 0);
    CHECK(EmptyTrimmed("  x", 2) == 1);
}

/*
 * After a comparison, the index is the one that the token list of the new
 * text gets from a matching-blocks run.
 */
void
TestCompareIndex()
{
    currentTest = "index after compare";
    std::mt19937 rng(11);
    const std::vector<std::string> pieces = {
	"<p>", "</p>", "<b>", "word ", "other ", "x", "#y ", "{z} ", "\\ ",
	"  ", "\n", "<a href=q>", "t1 ", "t2 ", "t3 ",
    };
    for (int round = 0; round < 200; ++round) {
	std::string s1, s2;
	int n = (round % 4 == 0) ? 400 : 1 + rng() % 60;
	for (int k = 0; k < n; ++k) {
	    s1 += pieces[rng() % pieces.size()];
	    s2 += pieces[rng() % pieces.size()];
	}
	Tcl_Obj *words[2] = {Tcl_NewStringObj(s1.data(), -1),
		Tcl_NewStringObj(s2.data(), -1)};
	Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(cmd);
	Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("tagdelta", -1));
	Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("compare", -1));
	Tcl_ListObjAppendElement(nullptr, cmd, words[0]);
	Tcl_ListObjAppendElement(nullptr, cmd, words[1]);
	CHECK(Tcl_EvalObjEx(interp, cmd, 0) == TCL_OK);
	Tcl_DecrRefCount(cmd);
	IndexState afterCompare = ReadIndex();
	std::string cachedAfterCompare = info->cached_b;

	Eval("tagdelta getmatchingblocks {} {}");
	Tcl_Obj *tolist = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(tolist);
	Tcl_ListObjAppendElement(nullptr, tolist, Tcl_NewStringObj("tagdelta", -1));
	Tcl_ListObjAppendElement(nullptr, tolist, Tcl_NewStringObj("tolist", -1));
	Tcl_ListObjAppendElement(nullptr, tolist, Tcl_NewStringObj(s2.data(), -1));
	CHECK(Tcl_EvalObjEx(interp, tolist, 0) == TCL_OK);
	Tcl_DecrRefCount(tolist);
	Tcl_Obj *blist = Tcl_GetObjResult(interp);
	Tcl_IncrRefCount(blist);
	std::string expectedText = Tcl_GetString(blist);
	Tcl_Obj *mb = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(mb);
	Tcl_ListObjAppendElement(nullptr, mb, Tcl_NewStringObj("tagdelta", -1));
	Tcl_ListObjAppendElement(nullptr, mb,
		Tcl_NewStringObj("getmatchingblocks", -1));
	Tcl_ListObjAppendElement(nullptr, mb, Tcl_NewListObj(0, nullptr));
	Tcl_ListObjAppendElement(nullptr, mb, blist);
	CHECK(Tcl_EvalObjEx(interp, mb, 0) == TCL_OK);
	Tcl_DecrRefCount(mb);
	Tcl_DecrRefCount(blist);
	if (!(ReadIndex() == afterCompare) || cachedAfterCompare != expectedText
		|| expectedText != info->cached_b) {
	    std::fprintf(stderr, "round %d: compare left another index\n",
		    round);
	    ++failures;
	    return;
	}
    }
}

/*
 * The text that the comparison keeps for its second token list is the
 * string form that Tcl gives the same list.
 */
void
TestListText()
{
    currentTest = "list text of tokens";
    std::mt19937 rng(7);
    const std::vector<std::string> pieces = {
	"a", "#", "{", "}", "\\", "\"", "[", "]", "$", ";", " ", "\t", "\n",
	"\r", "\v", "\f", "<p>", "x y", "\xc3\xa9", "\xc0\x80", "{a}", "a{",
	"}a", "\\{", "#x", "~", "\\\n", "{}",
    };
    for (int round = 0; round < 3000; ++round) {
	std::vector<std::string> items(rng() % 8);
	for (std::string &item : items) {
	    int parts = 1 + rng() % 4;
	    for (int k = 0; k < parts; ++k) {
		item += pieces[rng() % pieces.size()];
	    }
	}
	Tcl_Size length;
	TclText text = ListText(Texts(items), &length);
	CHECK(static_cast<size_t>(length) == std::strlen(text.get()));
	std::string expected = ToTclList(items);
	if (expected != text.get()) {
	    std::fprintf(stderr, "list text [%s], Tcl's [%s]\n", text.get(),
		    expected.c_str());
	    ++failures;
	    return;
	}
    }

    /* compare then finds the index of a getmatchingblocks of the same
     * token list, and the other way round. */
    Eval("set s2 {<p>#one {two} \\three <b>four</b>}");
    Eval("tagdelta getmatchingblocks {} [tagdelta tolist $s2]");
    const char *cached = info->cached_b;
    Eval("tagdelta compare {<p>one} $s2");
    CHECK(info->cached_b == cached);
    Eval("tagdelta compare {<p>one} {<p>other text}");
    cached = info->cached_b;
    CHECK(std::strcmp(cached, "<p> {other } text") == 0);
    Eval("tagdelta getopcodes {} [tagdelta tolist {<p>other text}]");
    CHECK(info->cached_b == cached);
}

void
TestRelease()
{
    currentTest = "index release";
    /* Reading the index as lists turns single positions into lists; the
     * release that a rebuild makes must cope with both kinds. */
    BuildIndex("p q r q s t");
    ReadIndex();
    BuildIndex("q p t p");
    IndexState idx = ReadIndex();
    CHECK(idx.b2j.size() == 3 && idx.popular.empty());
    CHECK(idx.b2j["q"] == (std::vector<int>{0}));
    CHECK(idx.b2j["p"] == (std::vector<int>{1, 3}));
    CHECK(idx.b2j["t"] == (std::vector<int>{2}));

    /* A long index with a popular token, released by the next rebuild. */
    BuildIndex(ListWith(500, "T", Range(3, 500, 7)));
    CHECK(ReadIndex().popular.size() == 1);
    BuildIndex("after release");
    idx = ReadIndex();
    CHECK(idx.b2j.size() == 2 && idx.popular.empty());
}

/*
 * The results of a set of commands, and the index each leaves, in a new
 * interpreter loaded while the process's hash key is key.
 */
std::vector<std::string>
ResultsUnderKey(const HashKey &key, const std::vector<std::string> &texts)
{
    SetHashKey(key);
    Tcl_Interp *other = Tcl_CreateInterp();
    std::vector<std::string> out;
    CHECK(Tagdelta_Init(other) == TCL_OK);
    Tcl_CmdInfo cmd;
    CHECK(Tcl_GetCommandInfo(other, "tagdelta", &cmd));
    const TagDeltaInfo *record =
	    static_cast<const TagDeltaInfo *>(cmd.objClientData);
    for (size_t k = 0; k + 1 < texts.size(); ++k) {
	Tcl_SetVar(other, "s1", texts[k].c_str(), 0);
	Tcl_SetVar(other, "s2", texts[k + 1].c_str(), 0);
	for (const char *script : {"tagdelta compare $s1 $s2",
		"tagdelta markup $s1 $s2",
		"tagdelta getopcodes [tagdelta tolist $s1] [tagdelta tolist $s2]",
		"tagdelta getmatchingblocks $s2 $s1"}) {
	    CHECK(Tcl_Eval(other, script) == TCL_OK);
	    out.push_back(Tcl_GetStringResult(other));
	}
	/* The index of the last list, in key order, every key found. */
	IndexState idx = ReadIndex(record);
	std::string listed;
	for (const auto &entry : idx.b2j) {
	    CHECK(Tcl_FindHashEntry(record->b2j, entry.first.c_str())
		    != nullptr);
	    listed += entry.first + ":";
	    for (int p : entry.second) {
		listed += " " + std::to_string(p);
	    }
	    listed += "\n";
	}
	for (const auto &entry : idx.popular) {
	    CHECK(Tcl_FindHashEntry(record->popular, entry.first.c_str())
		    != nullptr);
	    listed += "popular " + entry.first + "\n";
	}
	out.push_back(listed);
    }
    Tcl_DeleteInterp(other);
    return out;
}

/*
 * The hash key changes no result: the same commands under three keys give
 * the same results and the same index, byte for byte, on texts with
 * popular tokens, tokens that differ in one byte, and enough distinct
 * tokens that the interner's table grows.
 */
void
TestHashKeys()
{
    currentTest = "results whatever the hash key";
    std::mt19937 rng(23);
    const std::vector<std::string> pieces = {
	"<p>", "</p>", "<b>", "word ", "wore ", "x", "  ", "\n", "{z} ",
	"<a href=q>", "t1 ", "t2 ",
    };
    std::vector<std::string> texts;
    for (int round = 0; round < 6; ++round) {
	std::string s;
	const int n = (round == 3) ? 60000 : 300 + 200 * round;
	for (int k = 0; k < n; ++k) {
	    s += (rng() % 3 == 0) ? "w" + std::to_string(rng() % (n / 2)) + " "
		    : pieces[rng() % pieces.size()];
	}
	texts.push_back(s);
    }
    const HashKey saved = ProcessHashKey();
    const std::vector<std::string> first =
	    ResultsUnderKey({0x0123456789abcdefull, 0xfedcba9876543210ull},
	    texts);
    CHECK(ResultsUnderKey({0, 0}, texts) == first);
    CHECK(ResultsUnderKey({~0ull, 0x9e3779b97f4a7c15ull}, texts) == first);
    SetHashKey(saved);
}

void
TestLifetime()
{
    currentTest = "the state of the command and its lifetime";
    /* The state in the interpreter's associated data begins with the
     * record, the command's client data. */
    CHECK(Tcl_GetAssocData(interp, "tagdelta", nullptr) == info);

    /* A second interpreter: renamed, then unloaded by the entry point,
     * which finds the command under its new name. */
    Tcl_Interp *other = Tcl_CreateInterp();
    CHECK(Tagdelta_Init(other) == TCL_OK);
    CHECK(Tcl_Eval(other, "rename tagdelta td") == TCL_OK);
    CHECK(Tcl_Eval(other, "td compare {a b} {a c}") == TCL_OK);
    CHECK(Tagdelta_Unload(other, 0) == TCL_OK);
    CHECK(Tcl_Eval(other, "info commands td") == TCL_OK
	    && std::strcmp(Tcl_GetStringResult(other), "") == 0);
    CHECK(Tcl_GetAssocData(other, "tagdelta", nullptr) == nullptr);
    /* Unloading again, or loading anew, is harmless. */
    CHECK(Tagdelta_Unload(other, 0) == TCL_OK);
    CHECK(Tagdelta_SafeInit(other) == TCL_OK);
    CHECK(Tcl_Eval(other, "tagdelta compare {a b} {a c}") == TCL_OK
	    && std::strcmp(Tcl_GetStringResult(other),
	    "a <del>b</del><ins>c</ins>") == 0);
    /* A load that replaces the command frees the state it replaces. */
    CHECK(Tagdelta_Init(other) == TCL_OK);
    CHECK(Tcl_GetAssocData(other, "tagdelta", nullptr) != nullptr);
    Tcl_DeleteInterp(other);
}

/*
 * The scan of an HTML text by its numbered tokens gives the pieces of the
 * byte-by-byte scan, skip ranges and all.
 */
void
TestScanByTokens()
{
    currentTest = "HTML pieces by tokens and by bytes";
    std::mt19937 rng(2024);
    const std::vector<std::string> pieces = {
	"<p>", "</p>", "<P class=x>", "<a href=\"x>y\">", "<a title='q'>",
	"<b>", "</B>", "<br/>", "<img src=x alt=\"a b\">", "word ", "more",
	" ", "\n", "\r\n", "<!-- c -->", "<!-- a > b -->", "<!-->", "<!",
	"<?x>", "</ >", "</>", "< 3 ", "<3", "a<b", "<script>if (a<b) x",
	"</script>", "<style>p{}</style>", "<title>t</title>", "<textarea>",
	"</textarea>", "<select><option>o", "</select>", "<svg><text>s",
	"</svg>", "<svg/>", "<math>", "</math>", "<template>", "</template>",
	"<ins>", "</del>", "<table>", "<td>", "<plaintext>", "\"", "'",
	"=", ">", "<x-y z=\"1\">", "</x-y>", "<!DOCTYPE html>", "<div",
    };
    for (int round = 0; round < 4000; ++round) {
	std::string text;
	const int n = 1 + rng() % 40;
	for (int k = 0; k < n; ++k) {
	    /* Plain text and tags more often than the rare forms. */
	    text += pieces[(rng() % 3 == 0) ? rng() % pieces.size()
		    : rng() % 12];
	}
	TokenList tokens;
	SplitTokens(text.data(), static_cast<Tcl_Size>(text.size()), &tokens);
	InternTables interned(std::pmr::get_default_resource());
	IntList fa, fb, counts;
	TokenList texts;
	int tokensOfB;
	NumberTokens(&interned, TokenList(), tokens, &fa, &fb, &texts,
		&counts, &tokensOfB);

	std::pmr::vector<SkipRange> skips;
	if (round % 2 == 1) {
	    for (size_t t = 0; t + 2 < tokens.size(); t += 1 + rng() % 4) {
		if (rng() % 3 == 0) {
		    const size_t to = t + 1 + rng() % 3;
		    skips.push_back({static_cast<uint32_t>(
			    tokens[t].bytes - text.data()),
			    static_cast<uint32_t>(to < tokens.size()
			    ? tokens[to].bytes - text.data() : text.size())});
		    t = to;
		}
	    }
	}
	/* Every token read byte by byte: the oracle. */
	UnitList byBytes, byTokens;
	std::pmr::vector<uint32_t> allByBytes(texts.size(), kTokenReadByBytes);
	std::pmr::vector<uint32_t> kinds(texts.size(), 0);
	ScanHtml(text.data(), text.size(), tokens, fb.data(), &allByBytes,
		skips.empty() ? nullptr : &skips, &byBytes);
	ScanHtml(text.data(), text.size(), tokens, fb.data(), &kinds,
		skips.empty() ? nullptr : &skips, &byTokens);
	bool same = byBytes.size() == byTokens.size();
	for (size_t k = 0; same && k < byBytes.size(); ++k) {
	    const HtmlUnit &x = byBytes[k], &y = byTokens[k];
	    same = x.start == y.start && x.kind == y.kind && x.name == y.name
		    && x.flags == y.flags && x.nameHash == y.nameHash;
	}
	if (!same) {
	    std::fprintf(stderr, "round %d: the pieces of [%s] differ "
		    "(%zu by bytes, %zu by tokens)\n", round, text.c_str(),
		    byBytes.size(), byTokens.size());
	    ++failures;
	    return;
	}
    }
}

/* Element names are read without regard to case, and only letters and
 * digits are lowered: a control byte must not pass for a digit. */
void
TestElementNames()
{
    currentTest = "element names";
    const struct {
	const char *name;
	size_t length;
	Element expected;
    } cases[] = {
	{"h1", 2, EL_H1}, {"H1", 2, EL_H1}, {"TaBlE", 5, EL_TABLE},
	{"h\x11", 2, EL_OTHER}, {"H\x16", 2, EL_OTHER}, {"b\x01", 2, EL_OTHER},
	{"h7", 2, EL_OTHER}, {"x-y", 3, EL_OTHER},
    };
    for (const auto &c : cases) {
	CHECK(ElementOf(c.name, c.length) == c.expected);
    }
}

} // namespace

int
main()
{
    interp = Tcl_CreateInterp();
    if (Tagdelta_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "init failed: %s\n", Tcl_GetStringResult(interp));
	return 1;
    }
    Tcl_CmdInfo cmd;
    if (!Tcl_GetCommandInfo(interp, "tagdelta", &cmd)) {
	std::fprintf(stderr, "no tagdelta command\n");
	return 1;
    }
    info = static_cast<TagDeltaInfo *>(cmd.objClientData);
    if (info == nullptr || info->interp != interp || info->cached_b != nullptr
	    || info->b2j->numEntries != 0 || info->popular->numEntries != 0) {
	std::fprintf(stderr, "the new record is not empty\n");
	return 1;
    }

    TestThresholds();
    TestCache();
    TestRelease();
    TestSearchAgainstPlain();
    TestTaggedOutput();
    TestListText();
    TestCompareIndex();
    TestLifetime();
    TestHashKeys();
    TestScanByTokens();
    TestElementNames();

    Tcl_DeleteInterp(interp);
    std::printf("%s\n", failures ? "FAILED" : "all record checks passed");
    return failures ? 1 : 0;
}
