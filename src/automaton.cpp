/*
 * automaton.cpp --
 *
 *	A suffix automaton of a set of strings of token numbers: the stretches
 *	of a sequence between its negative entries, which stand for tokens
 *	that can match nothing. It is built online, one string after the
 *	other, each started afresh from the initial state, in time and space
 *	linear in the length of the stretch it is built on; every substring of
 *	the strings is the path of one walk from the initial state.
 *
 *	Walking another sequence along it gives, at each position, the
 *	longest run ending there that occurs in the strings; the searches
 *	take from it the longest common run of two stretches.
 *
 *	Most states have one or two outgoing transitions, kept in the state
 *	itself (a long run of one token followed by another gives every state
 *	of the run a second one, which the table below would hold in more
 *	than twice the memory); the initial state has one for nearly every
 *	symbol, kept in an array indexed by symbol (and cleared entry by
 *	entry, so that building over a short stretch costs nothing for the
 *	symbols it does not use); further transitions of other states go to
 *	an open-addressing table keyed by (state, symbol), with a list per
 *	state for copying the state when it is cloned.
 */

#include "search.h"

namespace {

inline size_t
Hash(
    int state,
    int sym)
{
    uint64_t k = (static_cast<uint64_t>(static_cast<uint32_t>(state)) << 32)
	    | static_cast<uint32_t>(sym);
    k ^= k >> 31;
    k *= 0x9e3779b97f4a7c15ull;
    k ^= k >> 29;
    return static_cast<size_t>(k);
}

/* The slot that holds the target of the transition (state, sym) of m, or
 * null if there is none. Valid until a transition or state is added. */
inline const int *
TransitionSlot(
    const Automaton &m,
    int state,
    int sym)
{
    if (state == 0) {
	return (m.rootTo[sym] != -1) ? &m.rootTo[sym] : nullptr;
    }
    const AutomatonState &st = m.states[state];
    if (st.sym == sym) {
	return &st.to;
    }
    if (st.sym2 == sym) {
	return &st.to2;
    }
    if (st.more == -1) {
	return nullptr;
    }
    const size_t mask = m.table.size() - 1;
    for (size_t s = Hash(state, sym) & mask; m.table[s].state != -1;
	    s = (s + 1) & mask) {
	if (m.table[s].state == state && m.table[s].sym == sym) {
	    return &m.moreTo[m.table[s].edge];
	}
    }
    return nullptr;
}

struct Builder {
    Automaton &m;
    bool firstEnds;
    int last = 0;

    int
    NewState(int length, int suffixLink, int end)
    {
	m.states.push_back({length, suffixLink, -1, -1, -1, -1, -1});
	if (firstEnds) {
	    m.firstEnd.push_back(end);
	}
	return static_cast<int>(m.states.size()) - 1;
    }

    /* The slot of a transition, to be changed (TransitionSlot). */
    int *
    Target(int state, int sym)
    {
	return const_cast<int *>(TransitionSlot(m, state, sym));
    }

    int
    Find(int state, int sym)
    {
	int *t = Target(state, sym);
	return t ? *t : -1;
    }

    void
    Place(const AutomatonSlot &slot)
    {
	size_t mask = m.table.size() - 1;
	size_t s = Hash(slot.state, slot.sym) & mask;
	while (m.table[s].state != -1) {
	    s = (s + 1) & mask;
	}
	m.table[s] = slot;
    }

    void
    AddTransition(int state, int sym, int to)
    {
	if (state == 0) {
	    if (m.rootTo[sym] == -1) {
		m.rootUsed.push_back(sym);
	    }
	    m.rootTo[sym] = to;
	    return;
	}
	AutomatonState &st = m.states[state];
	if (st.sym == -1) {
	    st.sym = sym;
	    st.to = to;
	    return;
	}
	if (st.sym2 == -1) {
	    st.sym2 = sym;
	    st.to2 = to;
	    return;
	}
	if ((m.moreSym.size() + 1) * 2 > m.table.size()) {
	    std::pmr::vector<AutomatonSlot> old(
		    m.table.get_allocator().resource());
	    old.swap(m.table);
	    m.table.assign(old.empty() ? 1024 : old.size() * 2,
		    AutomatonSlot{-1, 0, 0});
	    for (const AutomatonSlot &slot : old) {
		if (slot.state != -1) {
		    Place(slot);
		}
	    }
	}
	int e = static_cast<int>(m.moreSym.size());
	m.moreSym.push_back(sym);
	m.moreTo.push_back(to);
	m.moreNext.push_back(st.more);
	st.more = e;
	Place({state, sym, e});
    }

    /* A copy of state q with the given length; it has q's occurrences. */
    int
    Clone(int q, int length)
    {
	int c = NewState(length, m.states[q].link,
		firstEnds ? m.firstEnd[q] : 0);
	m.states[c].sym = m.states[q].sym;
	m.states[c].to = m.states[q].to;
	m.states[c].sym2 = m.states[q].sym2;
	m.states[c].to2 = m.states[q].to2;
	for (int e = m.states[q].more; e != -1; e = m.moreNext[e]) {
	    AddTransition(c, m.moreSym[e], m.moreTo[e]);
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
	    p = m.states[p].link;
	}
    }

    /* Appends sym, found at position end, to the current string. */
    void
    Extend(int sym, int end)
    {
	int q = Find(last, sym);
	if (q != -1) {
	    /* The extended string already exists as a state, or inside one. */
	    if (m.states[last].len + 1 == m.states[q].len) {
		last = q;
		return;
	    }
	    int c = Clone(q, m.states[last].len + 1);
	    Redirect(last, sym, q, c);
	    m.states[q].link = c;
	    last = c;
	    return;
	}
	int cur = NewState(m.states[last].len + 1, 0, end);
	int p = last;
	while (p != -1 && (q = Find(p, sym)) == -1) {
	    AddTransition(p, sym, cur);
	    p = m.states[p].link;
	}
	if (p != -1) {
	    if (m.states[p].len + 1 == m.states[q].len) {
		m.states[cur].link = q;
	    } else {
		int c = Clone(q, m.states[p].len + 1);
		Redirect(p, sym, q, c);
		m.states[q].link = c;
		m.states[cur].link = c;
	    }
	}
	last = cur;
    }
};

/* The transition of a built automaton, or -1. */
inline int
Step(
    const Automaton *sam,
    int state,
    int sym)
{
    const int *t = TransitionSlot(*sam, state, sym);
    return t ? *t : -1;
}

/*
 * One step of a walk: from the longest suffix (state, length) that occurs,
 * to the longest one that occurs once sym is appended.
 */
inline void
Walk(
    const Automaton *sam,
    int sym,
    int *state,
    int *length)
{
    if (sym < 0 || sym >= static_cast<int>(sam->rootTo.size())) {
	*state = 0;
	*length = 0;
	return;
    }
    int next;
    while ((next = Step(sam, *state, sym)) == -1 && *state != 0) {
	*state = sam->states[*state].link;
	*length = sam->states[*state].len;
    }
    if (next == -1) {
	*length = 0;
    } else {
	*state = next;
	++*length;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * BuildAutomaton --
 *
 *	Builds the automaton of the stretches of seq[from, to) between its
 *	negative entries. Symbols are below the given count. With firstEnds,
 *	each state also records where the first occurrence of its strings
 *	ends, as a position of seq.
 *
 *----------------------------------------------------------------------
 */

void
BuildAutomaton(
    Automaton *sam,
    const int *seq,
    int from,
    int to,
    int symbols,
    bool firstEnds)
{
    if (static_cast<int>(sam->rootTo.size()) < symbols) {
	sam->rootTo.resize(symbols, -1);
    }
    for (int sym : sam->rootUsed) {
	sam->rootTo[sym] = -1;
    }
    sam->rootUsed.clear();
    sam->moreSym.clear();
    sam->moreTo.clear();
    sam->moreNext.clear();
    sam->table.clear();
    sam->states.clear();
    sam->firstEnd.clear();
    /* At most two states per position: room for as many, taken at once,
     * since a list that grows holds its old and its new room while it
     * copies. Room never used costs no memory. */
    sam->states.reserve(2 * static_cast<size_t>(to - from) + 1);

    Builder builder{*sam, firstEnds};
    builder.NewState(0, -1, -1);
    for (int x = from; x < to; ++x) {
	if (seq[x] < 0) {
	    builder.last = 0;
	} else {
	    builder.Extend(seq[x], x);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ReleaseAutomaton --
 *
 *	Gives back the memory of the automaton's tables; the next build
 *	takes what it needs afresh.
 *
 *----------------------------------------------------------------------
 */

void
ReleaseAutomaton(
    Automaton *sam)
{
    std::pmr::memory_resource *r = sam->states.get_allocator().resource();
    sam->states = std::pmr::vector<AutomatonState>(r);
    sam->firstEnd = IntList(r);
    sam->rootTo = IntList(r);
    sam->rootUsed = IntList(r);
    sam->moreSym = IntList(r);
    sam->moreTo = IntList(r);
    sam->moreNext = IntList(r);
    sam->table = std::pmr::vector<AutomatonSlot>(r);
}

/*
 *----------------------------------------------------------------------
 *
 * MatchingStatistics --
 *
 *	For each position i of seq[0, n), the length of the longest run that
 *	starts at i and occurs in the built strings.
 *
 *	Walking gives, for each end e, the longest run ending at e that
 *	occurs, of some length m. The run seq[i..e] occurs exactly when
 *	i >= e - m + 1, and that bound never decreases with e: once it passes
 *	i, the last e before it is where the longest run from i ends.
 *
 *----------------------------------------------------------------------
 */

void
MatchingStatistics(
    const Automaton *sam,
    const int *seq,
    int n,
    int *reach)
{
    int state = 0, length = 0;
    int from = 0;			/* First i whose reach is not set. */
    for (int e = 0; e < n; ++e) {
	Walk(sam, seq[e], &state, &length);
	for (const int start = e - length + 1; from < start; ++from) {
	    reach[from] = e - from;
	}
    }
    for (; from < n; ++from) {
	reach[from] = n - from;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * LongestRunEndingFirst --
 *
 *	The longest run of seq[from, to) that occurs in the built strings
 *	(built with first ends); among the longest, the one that ends first
 *	in seq. The walk stops as soon as a run reaches bound, which must be
 *	no less than the length of the longest run.
 *
 *----------------------------------------------------------------------
 */

AutomatonRun
LongestRunEndingFirst(
    const Automaton *sam,
    const int *seq,
    int from,
    int to,
    int bound)
{
    AutomatonRun best = {0, -1, -1};
    int state = 0, length = 0;
    for (int e = from; e < to && best.length < bound; ++e) {
	Walk(sam, seq[e], &state, &length);
	if (length > best.length) {
	    best = {length, e, sam->firstEnd[state]};
	}
    }
    return best;
}

/*
 *----------------------------------------------------------------------
 *
 * LongestRunFirstInBuilt --
 *
 *	The longest run of seq[from, to) that occurs in the built strings
 *	(built with first ends); among the longest, the one whose first
 *	occurrence in the built strings starts first, and then the one that
 *	ends first in seq.
 *
 *----------------------------------------------------------------------
 */

AutomatonRun
LongestRunFirstInBuilt(
    const Automaton *sam,
    const int *seq,
    int from,
    int to)
{
    AutomatonRun best = {0, -1, -1};
    int state = 0, length = 0;
    for (int e = from; e < to; ++e) {
	Walk(sam, seq[e], &state, &length);
	if (length == 0 || length < best.length) {
	    continue;
	}
	/* All the strings of a state end where its first string ends. */
	const int builtEnd = sam->firstEnd[state];
	if (length > best.length
		|| builtEnd - length < best.builtEnd - best.length) {
	    best = {length, e, builtEnd};
	}
    }
    return best;
}
