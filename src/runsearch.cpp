/*
 * runsearch.cpp --
 *
 *	The longest-run search of the matcher, and the working state that a
 *	matching-blocks run builds once for all of its searches.
 *
 *	A search over ranges [alo, ahi) of a and [blo, bhi) of b looks for the
 *	longest run of equal tokens that can be indexed (tokens of b that are
 *	not popular), keeping among the longest the one that starts first in
 *	a and then first in b; adjacent equal tokens of any kind (popular ones
 *	included) are then taken in on both sides. The plain way visits every
 *	position in b of every token of a in the range; this one visits only
 *	the elements of a that can still beat the best run found so far.
 *
 *	reach[i] is the length of the longest run of indexed tokens that
 *	starts at position i of a and anywhere in b (the matching statistics
 *	of a against b). Element i can yield a run longer than "best" only if
 *	min(reach[i], ahi - i) > best; a max tree over blocks of reach finds
 *	the next such element in logarithmic time. For that element every position j
 *	of its token in [blo, bhi) is tried in ascending order, and the run
 *	at (i, j), clipped to both ranges, is taken when strictly longer than
 *	the best. Looking at the runs by their start in this order picks the
 *	same run as looking at them by their end in the plain scan order.
 *
 *	reach is computed in time linear in both lengths with a suffix
 *	automaton of b, built over the stretches of b between popular tokens
 *	(a popular token ends every run), and walked along a.
 */

#include "tagdelta.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

/* A slot of the interner's table: a token number and the high bits of its
 * hash, so that most probes need not read the token. */
struct InternSlot {
    uint32_t tag;
    int id;			/* -1 if the slot is free. */
};

/* A state of the automaton, and a slot of its table of further
 * transitions. */
struct AutomatonState {
    int len;			/* Longest string of the state. */
    int link;			/* Suffix link; -1 for the initial state. */
    int sym, to;		/* First transition; sym -1 if none. */
    int more;			/* First further transition, or -1. */
};
struct AutomatonSlot {
    int state;			/* -1 if the slot is free. */
    int sym;
    int edge;			/* Index into the further transitions. */
};

} // namespace

struct SearchTables {
    std::vector<InternSlot> slots;
    std::vector<uint64_t> hashes;
    std::vector<AutomatonState> states;
    std::vector<int> rootTo, moreSym, moreTo, moreNext;
    std::vector<AutomatonSlot> table;
    std::vector<int> fill;

    size_t
    Bytes() const
    {
	return slots.capacity() * sizeof(InternSlot)
		+ hashes.capacity() * sizeof(uint64_t)
		+ states.capacity() * sizeof(AutomatonState)
		+ (rootTo.capacity() + moreSym.capacity() + moreTo.capacity()
		+ moreNext.capacity() + fill.capacity()) * sizeof(int)
		+ table.capacity() * sizeof(AutomatonSlot);
    }
};

void
SearchTablesDeleter::operator()(
    SearchTables *tables) const
{
    delete tables;
}

namespace {

/* Positions per leaf of the max tree over reach. */
const int kReachBlock = 64;

/*
 * Interner --
 *
 *	Numbers distinct token texts densely from 0, by an open-addressing
 *	table over the texts themselves (the bytes stay where they are, in
 *	the compared texts or the list elements, which outlive the run).
 */
struct Interner {
    typedef InternSlot Slot;
    std::vector<Slot> &slots;
    std::vector<TokenText> &texts;	/* Text of each number. */
    std::vector<uint64_t> &hashes;	/* Hash of each number's text. */

    static uint64_t
    Load64(const char *p)
    {
	uint64_t w;
	std::memcpy(&w, p, 8);
	return w;
    }

    static uint64_t
    Load32(const char *p)
    {
	uint32_t w;
	std::memcpy(&w, p, 4);
	return w;
    }

    /* Equal bytes, compared a word at a time: most tokens are short. */
    static bool
    SameBytes(const char *x, const char *y, Tcl_Size length)
    {
	const size_t n = static_cast<size_t>(length);
	if (n >= 8) {
	    for (size_t k = 0; k + 8 < n; k += 8) {
		if (Load64(x + k) != Load64(y + k)) {
		    return false;
		}
	    }
	    return Load64(x + n - 8) == Load64(y + n - 8);
	}
	if (n >= 4) {
	    return Load32(x) == Load32(y) && Load32(x + n - 4) == Load32(y + n - 4);
	}
	for (size_t k = 0; k < n; ++k) {
	    if (x[k] != y[k]) {
		return false;
	    }
	}
	return true;
    }

    static uint64_t
    Hash(const TokenText &t)
    {
	/*
	 * Whole words of eight bytes, the last one overlapping the one
	 * before it; shorter tokens in two overlapping halves, or byte by
	 * byte below four. Then a final mix for the low bits.
	 */
	const char *p = t.bytes;
	const size_t n = static_cast<size_t>(t.length);
	uint64_t h = 0x9e3779b97f4a7c15ull * (n + 1);
	if (n >= 8) {
	    for (size_t k = 0; k + 8 < n; k += 8) {
		h = (h ^ Load64(p + k)) * 0xbf58476d1ce4e5b9ull;
		h ^= h >> 29;
	    }
	    h ^= Load64(p + n - 8);
	} else if (n >= 4) {
	    h ^= Load32(p) | (Load32(p + n - 4) << 32);
	} else if (n > 0) {
	    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
	    h ^= u[0] | (static_cast<uint64_t>(u[n / 2]) << 8)
		    | (static_cast<uint64_t>(u[n - 1]) << 16);
	}
	h *= 0x94d049bb133111ebull;
	h ^= h >> 31;
	h *= 0xbf58476d1ce4e5b9ull;
	h ^= h >> 32;
	return h;
    }

    /*
     * Starts with room for a quarter of the tokens to be distinct, up to
     * 32,768 texts: small and middling lists then never grow the table,
     * large ones grow it only as far as they need.
     */
    void
    Reserve(size_t tokens)
    {
	size_t size = 1024;
	while (size < tokens / 2 && size < 65536) {
	    size *= 2;
	}
	slots.assign(size, Slot{0, -1});
	texts.clear();
	texts.reserve(size / 2);
	hashes.clear();
	hashes.reserve(size / 2);
    }

    void
    Grow()
    {
	size_t size = slots.empty() ? 1024 : slots.size() * 2;
	slots.assign(size, Slot{0, -1});
	size_t mask = size - 1;
	for (size_t id = 0; id < texts.size(); ++id) {
	    size_t s = hashes[id] & mask;
	    while (slots[s].id != -1) {
		s = (s + 1) & mask;
	    }
	    slots[s] = {static_cast<uint32_t>(hashes[id] >> 32),
		    static_cast<int>(id)};
	}
    }

    int
    Intern(const TokenText &t)
    {
	if ((texts.size() + 1) * 2 > slots.size()) {
	    Grow();
	}
	const uint64_t h = Hash(t);
	const uint32_t tag = static_cast<uint32_t>(h >> 32);
	const size_t mask = slots.size() - 1;
	size_t s = h & mask;
	for (; slots[s].id != -1; s = (s + 1) & mask) {
	    if (slots[s].tag == tag) {
		const TokenText &u = texts[slots[s].id];
		if (u.length == t.length
			&& SameBytes(u.bytes, t.bytes, t.length)) {
		    return slots[s].id;
		}
	    }
	}
	int id = static_cast<int>(texts.size());
	texts.push_back(t);
	hashes.push_back(h);
	slots[s] = {tag, id};
	return id;
    }
};

/*
 * SuffixAutomaton --
 *
 *	Suffix automaton of a set of token-number strings, built online (one
 *	string after the other, each started afresh from the initial state).
 *
 *	Most states have one outgoing transition, kept in the state itself;
 *	the initial state has one for nearly every symbol, kept in an array
 *	indexed by symbol; further transitions of other states go to an
 *	open-addressing table keyed by (state, symbol), with a list per state
 *	for copying the state when it is cloned.
 */
struct SuffixAutomaton {
    typedef AutomatonState State;
    typedef AutomatonSlot Slot;

    std::vector<State> &states;
    std::vector<int> &rootTo;		/* Transitions of the initial state. */
    std::vector<int> &moreSym, &moreTo, &moreNext;
    std::vector<Slot> &table;
    int last = 0;

    SuffixAutomaton(SearchTables *t, int symbols, size_t length)
	: states(t->states), rootTo(t->rootTo), moreSym(t->moreSym),
	  moreTo(t->moreTo), moreNext(t->moreNext), table(t->table)
    {
	rootTo.assign(symbols, -1);
	moreSym.clear();
	moreTo.clear();
	moreNext.clear();
	table.clear();
	states.clear();
	states.reserve(2 * length + 1);
	states.push_back({0, -1, -1, -1, -1});
    }

    static size_t
    Hash(int state, int sym)
    {
	uint64_t k = (static_cast<uint64_t>(static_cast<uint32_t>(state)) << 32)
		| static_cast<uint32_t>(sym);
	k ^= k >> 31;
	k *= 0x9e3779b97f4a7c15ull;
	k ^= k >> 29;
	return static_cast<size_t>(k);
    }

    int
    NewState(int length, int suffixLink)
    {
	states.push_back({length, suffixLink, -1, -1, -1});
	return static_cast<int>(states.size()) - 1;
    }

    /* The slot that holds the target of the transition, or null. Valid
     * until the next transition or state is added. */
    int *
    Target(int state, int sym)
    {
	if (state == 0) {
	    return (rootTo[sym] != -1) ? &rootTo[sym] : nullptr;
	}
	State &st = states[state];
	if (st.sym == sym) {
	    return &st.to;
	}
	if (st.more == -1) {
	    return nullptr;
	}
	size_t mask = table.size() - 1;
	for (size_t s = Hash(state, sym) & mask; table[s].state != -1;
		s = (s + 1) & mask) {
	    if (table[s].state == state && table[s].sym == sym) {
		return &moreTo[table[s].edge];
	    }
	}
	return nullptr;
    }

    int
    Find(int state, int sym)
    {
	int *t = Target(state, sym);
	return t ? *t : -1;
    }

    void
    Place(const Slot &slot)
    {
	size_t mask = table.size() - 1;
	size_t s = Hash(slot.state, slot.sym) & mask;
	while (table[s].state != -1) {
	    s = (s + 1) & mask;
	}
	table[s] = slot;
    }

    void
    AddTransition(int state, int sym, int to)
    {
	if (state == 0) {
	    rootTo[sym] = to;
	    return;
	}
	State &st = states[state];
	if (st.sym == -1) {
	    st.sym = sym;
	    st.to = to;
	    return;
	}
	if ((moreSym.size() + 1) * 2 > table.size()) {
	    std::vector<Slot> old;
	    old.swap(table);
	    table.assign(old.empty() ? 1024 : old.size() * 2, Slot{-1, 0, 0});
	    for (const Slot &slot : old) {
		if (slot.state != -1) {
		    Place(slot);
		}
	    }
	}
	int e = static_cast<int>(moreSym.size());
	moreSym.push_back(sym);
	moreTo.push_back(to);
	moreNext.push_back(st.more);
	st.more = e;
	Place({state, sym, e});
    }

    int
    Clone(int q, int length)
    {
	int c = NewState(length, states[q].link);
	states[c].sym = states[q].sym;
	states[c].to = states[q].to;
	for (int e = states[q].more; e != -1; e = moreNext[e]) {
	    AddTransition(c, moreSym[e], moreTo[e]);
	}
	return c;
    }

    /* Redirects the transitions on sym that lead from p and its suffix
     * links to q so that they lead to c instead. */
    void
    Redirect(int p, int sym, int q, int c)
    {
	while (p != -1) {
	    int *t = Target(p, sym);
	    if (t == nullptr || *t != q) {
		break;
	    }
	    *t = c;
	    p = states[p].link;
	}
    }

    void
    StartString()
    {
	last = 0;
    }

    void
    Extend(int sym)
    {
	int q = Find(last, sym);
	if (q != -1) {
	    /* The extended string already exists as a state, or inside one. */
	    if (states[last].len + 1 == states[q].len) {
		last = q;
		return;
	    }
	    int c = Clone(q, states[last].len + 1);
	    Redirect(last, sym, q, c);
	    states[q].link = c;
	    last = c;
	    return;
	}
	int cur = NewState(states[last].len + 1, 0);
	int p = last;
	while (p != -1 && Find(p, sym) == -1) {
	    AddTransition(p, sym, cur);
	    p = states[p].link;
	}
	if (p != -1) {
	    q = Find(p, sym);
	    if (states[p].len + 1 == states[q].len) {
		states[cur].link = q;
	    } else {
		int c = Clone(q, states[p].len + 1);
		Redirect(p, sym, q, c);
		states[q].link = c;
		states[cur].link = c;
	    }
	}
	last = cur;
    }
};

/*
 * ComputeReach --
 *
 *	Fills run->reach from the seed numbers of a and b.
 */
void
ComputeReach(
    MatchRun *run)
{
    const int lena = run->lena, lenb = run->lenb;
    run->reach.assign(lena, 0);
    bool any = false;
    for (int i = 0; i < lena && !any; ++i) {
	any = run->sa[i] >= 0;
    }
    if (!any) {
	return;
    }

    /*
     * Two equal lists: a run from i ends at the first token that cannot
     * be indexed, wherever it starts in b, and starting at i in b too
     * reaches that far. No automaton is needed.
     */
    if (lena == lenb && run->fa == run->fb) {
	for (int i = lena - 1, length = 0; i >= 0; --i) {
	    length = (run->sa[i] >= 0) ? length + 1 : 0;
	    run->reach[i] = length;
	}
	return;
    }

    /* At most two states per indexed position. */
    SuffixAutomaton sam(run->tables.get(),
	    static_cast<int>(run->posStart.size()) - 1, run->positions.size());
    for (int j = 0; j < lenb; ++j) {
	if (run->sb[j] < 0) {
	    sam.StartString();
	} else {
	    sam.Extend(run->sb[j]);
	}
    }

    /*
     * Walking a through the automaton gives, for each end e, the longest
     * run of a ending at e that occurs in b, of some length m. The run
     * a[i..e] occurs in b exactly when i >= e - m + 1, and that bound never
     * decreases with e: once it passes i, the last e before it is where
     * the longest run from i ends.
     */
    int state = 0, length = 0;
    int from = 0;			/* First i whose reach is not set. */
    for (int e = 0; e < lena; ++e) {
	int sym = run->sa[e];
	if (sym < 0) {
	    state = 0;
	    length = 0;
	} else {
	    int next;
	    while ((next = sam.Find(state, sym)) == -1 && state != 0) {
		state = sam.states[state].link;
		length = sam.states[state].len;
	    }
	    if (next == -1) {
		length = 0;
	    } else {
		state = next;
		++length;
	    }
	}
	for (const int start = e - length + 1; from < start; ++from) {
	    run->reach[from] = e - from;
	}
    }
    for (; from < lena; ++from) {
	run->reach[from] = lena - from;
    }
}

void
BuildReachTree(
    MatchRun *run)
{
    const int blocks = (run->lena + kReachBlock - 1) / kReachBlock;
    int base = 1;
    while (base < blocks) {
	base *= 2;
    }
    run->treeBase = base;
    run->reachMax.assign(2 * static_cast<size_t>(base), 0);
    for (int i = 0; i < run->lena; ++i) {
	int &m = run->reachMax[base + i / kReachBlock];
	m = std::max(m, run->reach[i]);
    }
    for (int k = base - 1; k >= 1; --k) {
	run->reachMax[k] = std::max(run->reachMax[2 * k],
		run->reachMax[2 * k + 1]);
    }
}

/*
 * FirstAbove --
 *
 *	The first position i in [from, to) with reach[i] > bound, or -1:
 *	the rest of from's block first, then the first later block whose
 *	maximum is above the bound, found in the tree.
 */
int
FirstAbove(
    const MatchRun *run,
    int from,
    int to,
    int bound)
{
    if (from >= to) {
	return -1;
    }
    const int *reach = run->reach.data();
    const int blockEnd = std::min(to, (from / kReachBlock + 1) * kReachBlock);
    for (int i = from; i < blockEnd; ++i) {
	if (reach[i] > bound) {
	    return i;
	}
    }
    if (blockEnd >= to) {
	return -1;
    }

    const std::vector<int> &t = run->reachMax;
    const size_t base = static_cast<size_t>(run->treeBase);
    size_t k = static_cast<size_t>(blockEnd / kReachBlock) + base;
    for (;;) {
	if (t[k] > bound) {
	    while (k < base) {
		k = (t[2 * k] > bound) ? 2 * k : 2 * k + 1;
	    }
	    const int first = static_cast<int>(k - base) * kReachBlock;
	    const int last = std::min(to, first + kReachBlock);
	    for (int i = first; i < last; ++i) {
		if (reach[i] > bound) {
		    return i;
		}
	    }
	    return -1;
	}
	/* Move to the next subtree to the right. */
	while (k & 1) {
	    k >>= 1;
	}
	if (k == 0) {
	    return -1;
	}
	++k;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * PrepareRun --
 *
 *	Builds the first part of the working state of a matching-blocks
 *	run: token numbers, and the positions of each indexed token of b.
 *	Which tokens are indexed follows the popularity rule of the index:
 *	in a b of n >= 200 tokens, a token with floor(n/100) + 2 or more
 *	occurrences is popular and has no positions.
 *
 *----------------------------------------------------------------------
 */

void
PrepareRun(
    MatchRun *run,
    const std::vector<TokenText> &a,
    const std::vector<TokenText> &b)
{
    const int lena = static_cast<int>(a.size());
    const int lenb = static_cast<int>(b.size());
    run->lena = lena;
    run->lenb = lenb;

    /* Tokens of b are numbered first, in the order they first occur. */
    if (!run->tables) {
	run->tables.reset(new SearchTables);
    }
    SearchTables *tables = run->tables.get();
    Interner interner{tables->slots, run->texts, tables->hashes};
    interner.Reserve(static_cast<size_t>(lena) + lenb);
    run->fb.resize(lenb);
    std::vector<int> &countInB = run->countInB;
    countInB.clear();
    for (int j = 0; j < lenb; ++j) {
	int id = interner.Intern(b[j]);
	if (id == static_cast<int>(countInB.size())) {
	    countInB.push_back(0);
	}
	++countInB[id];
	run->fb[j] = id;
    }
    run->tokensOfB = static_cast<int>(countInB.size());
    run->fa.resize(lena);
    for (int i = 0; i < lena; ++i) {
	run->fa[i] = interner.Intern(a[i]);
    }
    const int ids = static_cast<int>(run->texts.size());
    countInB.resize(ids, 0);

    const int popularAt = (lenb >= 200) ? lenb / 100 + 2 : INT_MAX;
    run->popularAt = popularAt;
    run->posStart.assign(ids + 1, 0);
    for (int id = 0; id < ids; ++id) {
	int count = countInB[id];
	run->posStart[id + 1] = run->posStart[id]
		+ ((count < popularAt) ? count : 0);
    }
    run->positions.resize(run->posStart[ids]);
    std::vector<int> &fill = tables->fill;
    fill.assign(run->posStart.begin(), run->posStart.end() - 1);

    run->sb.resize(lenb);
    for (int j = 0; j < lenb; ++j) {
	int id = run->fb[j];
	if (countInB[id] < popularAt) {
	    run->sb[j] = id;
	    run->positions[fill[id]++] = j;
	} else {
	    run->sb[j] = -2;
	}
    }
    run->sa.resize(lena);
    for (int i = 0; i < lena; ++i) {
	int id = run->fa[i];
	run->sa[i] = (countInB[id] > 0 && countInB[id] < popularAt) ? id : -1;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PrepareSearch --
 *
 *	Completes the working state of a run prepared by PrepareRun: reach
 *	and its max tree, which every search reads.
 *
 *----------------------------------------------------------------------
 */

void
PrepareSearch(
    MatchRun *run)
{
    ComputeReach(run);
    BuildReachTree(run);
}

/*
 *----------------------------------------------------------------------
 *
 * RunBytes --
 *
 *	The memory that the run holds for the next one, in bytes.
 *
 *----------------------------------------------------------------------
 */

size_t
RunBytes(
    const MatchRun *run)
{
    size_t ints = run->fa.capacity() + run->fb.capacity()
	    + run->countInB.capacity() + run->sa.capacity()
	    + run->sb.capacity() + run->posStart.capacity()
	    + run->positions.capacity() + run->reach.capacity()
	    + run->reachMax.capacity();
    return ints * sizeof(int) + run->texts.capacity() * sizeof(TokenText)
	    + (run->tables ? run->tables->Bytes() : 0);
}

/*
 *----------------------------------------------------------------------
 *
 * FindLongestMatch --
 *
 *	Finds the longest matching run of [alo, ahi) in a and [blo, bhi) in
 *	b, with the tie-break and the extension over adjacent equal tokens
 *	described at the top of this file.
 *
 * Results:
 *	*besti, *bestj, *bestsize: the run; size 0 (at alo, blo) if none.
 *
 *----------------------------------------------------------------------
 */

void
FindLongestMatch(
    const MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi,
    int *besti,
    int *bestj,
    int *bestsize)
{
    const int *sa = run->sa.data();
    const int *sb = run->sb.data();
    const int *positions = run->positions.data();
    int bi = alo, bj = blo, best = 0;

    for (int i = alo; blo < bhi; ++i) {
	i = FirstAbove(run, i, ahi - best, best);
	if (i < 0) {
	    break;
	}
	const int reachI = std::min(run->reach[i], ahi - i);
	const int id = sa[i];
	const int *p = positions + run->posStart[id];
	const int *end = positions + run->posStart[id + 1];
	for (p = std::lower_bound(p, end, blo); p < end; ++p) {
	    const int j = *p;
	    const int cap = std::min(reachI, bhi - j);
	    if (cap <= best) {
		break;		/* Later positions leave even less room. */
	    }
	    if (sa[i + best] != sb[j + best]) {
		continue;	/* Cannot be longer than the best. */
	    }
	    int t = 1;
	    while (t < cap && sa[i + t] == sb[j + t]) {
		++t;
	    }
	    if (t > best) {
		best = t;
		bi = i;
		bj = j;
	    }
	}
    }

    const int *fa = run->fa.data();
    const int *fb = run->fb.data();
    while (bi > alo && bj > blo && fa[bi - 1] == fb[bj - 1]) {
	--bi;
	--bj;
	++best;
    }
    while (bi + best < ahi && bj + best < bhi
	    && fa[bi + best] == fb[bj + best]) {
	++best;
    }
    *besti = bi;
    *bestj = bj;
    *bestsize = best;
}
