/*
 * search.cpp --
 *
 *	The longest-run search of the matcher, and the working state that a
 *	matching-blocks run builds once for all of its searches.
 *
 *	A search over ranges [alo, ahi) of a and [blo, bhi) of b finds the
 *	seed run: the longest run of equal seed tokens (tokens of b that are
 *	not popular, and the tokens of a that are such a token), keeping
 *	among the longest the one that starts first in a and then first in
 *	b. Adjacent equal tokens of any kind, popular ones included, are then
 *	taken in on both sides. The plain way visits every position in b of
 *	every token of a in the range; the ways below give the same run.
 *
 *	reachA[i] is the length of the longest run of seed tokens that starts
 *	at position i of a and anywhere in b (the matching statistics of a
 *	against b), computed once per run with a suffix automaton of b. The
 *	scan of a visits only the elements that can still beat the best run
 *	found so far, min(reachA[i], ahi - i) > best, found through a max
 *	tree over blocks of reachA; for each, the positions j of its token in
 *	[blo, bhi) in ascending order, taking the run at (i, j), clipped to
 *	both ranges, when it is strictly longer than the best. Looking at the
 *	runs by their start in this order picks the same run as looking at
 *	them by their end in the plain scan order.
 *
 *	What bounds the cost. On most lists the scan of a does little more
 *	than walk the run it returns. It can do far more where the text is
 *	repetitive and the reach, taken over all of b, prunes nothing in a
 *	narrow range of b: every element of a is then tried against many
 *	positions, each for a long stretch. So a run counts the work of its
 *	scans (pairs tried and tokens compared), and once that exceeds a
 *	fixed multiple of the lengths of both lists it is guarded from then
 *	on: it builds the same structures for b against a (reachB, and the
 *	positions of each token in a), and each later search tries the scan
 *	of a and the scan of b (the mirror image, by positions of b) with a
 *	budget that starts small and grows fourfold, until one of them
 *	finishes. When the budget reaches the cost of building a suffix
 *	automaton over the search's own stretch of one list and walking the
 *	other along it, that is done instead: time linear in the two ranges,
 *	whatever they hold. A guarded search therefore costs a constant times
 *	the cheaper of the two scans, and never more than a constant times
 *	the length of its two ranges; the searches of one depth of the
 *	recursion have disjoint ranges.
 */

#include "search.h"

#include <algorithm>
#include <climits>

namespace {

/* Positions per leaf of the max trees over reach. */
const int kReachBlock = 64;

/* Unguarded scan work a run may do per token of both lists. */
const long long kAllowancePerToken = 32;

/* The first budget of a guarded scan, and the work that the automaton
 * over a search's ranges is taken to cost per token of the ranges. */
const long long kFirstBudget = 256;
const long long kAutomatonWork = 8;

struct Seed {
    int i, j, size;
};

void
BuildTree(
    ReachTable *table)
{
    const int n = static_cast<int>(table->reach.size());
    const int blocks = (n + kReachBlock - 1) / kReachBlock;
    int base = 1;
    while (base < blocks) {
	base *= 2;
    }
    table->base = base;
    table->maxTree.assign(2 * static_cast<size_t>(base), 0);
    for (int i = 0; i < n; ++i) {
	int &m = table->maxTree[base + i / kReachBlock];
	m = std::max(m, table->reach[i]);
    }
    for (int k = base - 1; k >= 1; --k) {
	table->maxTree[k] = std::max(table->maxTree[2 * k],
		table->maxTree[2 * k + 1]);
    }
}

/*
 * FirstAboveInTree --
 *
 *	The first position x in [from, to) with reach[x] > bound, or -1,
 *	where from starts a block: the first block from there whose maximum
 *	is above the bound, found in the tree.
 */
int
FirstAboveInTree(
    const ReachTable &table,
    int from,
    int to,
    int bound)
{
    const int *reach = table.reach.data();
    const IntList &t = table.maxTree;
    const size_t base = static_cast<size_t>(table.base);
    size_t k = static_cast<size_t>(from / kReachBlock) + base;
    for (;;) {
	if (t[k] > bound) {
	    while (k < base) {
		k = (t[2 * k] > bound) ? 2 * k : 2 * k + 1;
	    }
	    const int first = static_cast<int>(k - base) * kReachBlock;
	    const int last = std::min(to, first + kReachBlock);
	    for (int x = first; x < last; ++x) {
		if (reach[x] > bound) {
		    return x;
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

/*
 * FirstAbove --
 *
 *	The first position x in [from, to) with reach[x] > bound, or -1: the
 *	rest of from's block first (most searches end there), then the tree.
 */
inline int
FirstAbove(
    const ReachTable &table,
    int from,
    int to,
    int bound)
{
    if (from >= to) {
	return -1;
    }
    const int *reach = table.reach.data();
    const int blockEnd = std::min(to, (from / kReachBlock + 1) * kReachBlock);
    for (int x = from; x < blockEnd; ++x) {
	if (reach[x] > bound) {
	    return x;
	}
    }
    if (blockEnd >= to) {
	return -1;
    }
    return FirstAboveInTree(table, blockEnd, to, bound);
}

/* The largest reach in [from, to), 0 for an empty range. */
int
MaxReach(
    const ReachTable &table,
    int from,
    int to)
{
    const int *reach = table.reach.data();
    int best = 0;
    while (from < to && from % kReachBlock != 0) {
	best = std::max(best, reach[from++]);
    }
    while (to > from && to % kReachBlock != 0) {
	best = std::max(best, reach[--to]);
    }
    /* Whole blocks [from / B, to / B): the usual bottom-up range maximum. */
    size_t lo = static_cast<size_t>(from / kReachBlock) + table.base;
    size_t hi = static_cast<size_t>(to / kReachBlock) + table.base;
    for (; lo < hi; lo >>= 1, hi >>= 1) {
	if (lo & 1) {
	    best = std::max(best, table.maxTree[lo++]);
	}
	if (hi & 1) {
	    best = std::max(best, table.maxTree[--hi]);
	}
    }
    return best;
}

/*
 * Fills table with the matching statistics of walk (n entries) against
 * the strings of built (m entries), through the run's automaton.
 */
void
ComputeReach(
    MatchRun *run,
    ReachTable *table,
    const IntList &walk,
    const IntList &built)
{
    const int n = static_cast<int>(walk.size());
    table->reach.assign(n, 0);
    bool any = false;
    for (int x = 0; x < n && !any; ++x) {
	any = walk[x] >= 0;
    }
    if (any) {
	BuildAutomaton(&run->sam, built.data(), 0,
		static_cast<int>(built.size()), run->tokensOfB, false);
	MatchingStatistics(&run->sam, walk.data(), n, table->reach.data());
	/* An automaton over a whole list is as large as its tokens: what
	 * the searches build later, over their own ranges, is far smaller. */
	ReleaseAutomaton(&run->sam);
    }
    BuildTree(table);
}

/*
 * Two equal lists: a run from x ends at the first token that cannot be
 * indexed, wherever it starts in the other list, and starting at x there
 * too reaches that far. No automaton is needed.
 */
void
EqualReach(
    ReachTable *table,
    const IntList &seeds)
{
    const int n = static_cast<int>(seeds.size());
    table->reach.assign(n, 0);
    for (int x = n - 1, length = 0; x >= 0; --x) {
	length = (seeds[x] >= 0) ? length + 1 : 0;
	table->reach[x] = length;
    }
    BuildTree(table);
}

/*
 * Enters guarded mode: the positions of each seed token in a, and the
 * reach of b against a.
 */
void
GuardRun(
    MatchRun *run)
{
    run->guarded = true;
    const int symbols = run->tokensOfB;
    run->posStartA.assign(symbols + 1, 0);
    for (int i = 0; i < run->lena; ++i) {
	if (run->sa[i] >= 0) {
	    ++run->posStartA[run->sa[i] + 1];
	}
    }
    for (int t = 0; t < symbols; ++t) {
	run->posStartA[t + 1] += run->posStartA[t];
    }
    run->positionsA.resize(run->posStartA[symbols]);
    IntList fill(run->posStartA.begin(), run->posStartA.end() - 1,
	    run->arena);
    for (int i = 0; i < run->lena; ++i) {
	if (run->sa[i] >= 0) {
	    run->positionsA[fill[run->sa[i]]++] = i;
	}
    }

    if (run->lena == run->lenb && run->fa == run->fb) {
	EqualReach(&run->reachB, run->sb);
    } else {
	ComputeReach(run, &run->reachB, run->sb, run->sa);
    }
}

/*
 * ScanA --
 *
 *	The scan of a described at the top of this file, giving up once its
 *	work exceeds budget. In guarded mode the reach of b caps each pair
 *	too.
 *
 * Results:
 *	True and the seed run, with *work the work done; false if it gave up.
 */
inline bool
ScanA(
    const MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi,
    long long budget,
    long long *work,
    Seed *seed)
{
    const int *sa = run->sa.data();
    const int *sb = run->sb.data();
    const int *positions = run->positions.data();
    const int *reachA = run->reachA.reach.data();
    const int *reachB = run->guarded ? run->reachB.reach.data() : nullptr;
    int bi = alo, bj = blo, best = 0;
    long long done = 0;

    for (int i = alo; blo < bhi; ++i) {
	i = FirstAbove(run->reachA, i, ahi - best, best);
	if (i < 0) {
	    break;
	}
	const int reachI = std::min(reachA[i], ahi - i);
	const int id = sa[i];
	const int *p = positions + run->posStart[id];
	const int *end = positions + run->posStart[id + 1];
	for (p = std::lower_bound(p, end, blo); p < end; ++p) {
	    const int j = *p;
	    int cap = std::min(reachI, bhi - j);
	    if (cap <= best) {
		break;		/* Later positions leave even less room. */
	    }
	    ++done;
	    if (reachB != nullptr && (cap = std::min(cap, reachB[j])) <= best) {
		continue;
	    }
	    if (sa[i + best] != sb[j + best]) {
		continue;	/* Cannot be longer than the best. */
	    }
	    int t = 1;
	    while (t < cap && sa[i + t] == sb[j + t]) {
		++t;
	    }
	    done += t;
	    if (t > best) {
		best = t;
		bi = i;
		bj = j;
	    }
	    if (done > budget) {
		return false;
	    }
	}
	if (++done > budget) {
	    return false;
	}
    }
    *work = done;
    *seed = {bi, bj, best};
    return true;
}

/*
 * ScanB --
 *
 *	The mirror image of ScanA: the elements of b that can reach the best
 *	run found so far, min(reachB[j], bhi - j) >= best, each against the
 *	positions of its token in [alo, ahi) in ascending order. Runs come in
 *	another order here, so a run as long as the best one replaces it when
 *	it starts earlier in a (for the same start in a, the one met first
 *	starts first in b). Gives up once its work exceeds budget.
 *
 * Results:
 *	True and the seed run; false if it gave up.
 */
bool
ScanB(
    const MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi,
    long long budget,
    Seed *seed)
{
    const int *sa = run->sa.data();
    const int *sb = run->sb.data();
    const int *positions = run->positionsA.data();
    const int *reachA = run->reachA.reach.data();
    const int *reachB = run->reachB.reach.data();
    int bi = alo, bj = blo, best = 0;
    long long done = 0;

    for (int j = blo; alo < ahi; ++j) {
	const int need = std::max(best, 1);
	j = FirstAbove(run->reachB, j, bhi - need + 1, need - 1);
	if (j < 0) {
	    break;
	}
	const int reachJ = std::min(reachB[j], bhi - j);
	const int id = sb[j];
	const int *p = positions + run->posStartA[id];
	const int *end = positions + run->posStartA[id + 1];
	for (p = std::lower_bound(p, end, alo); p < end; ++p) {
	    const int i = *p;
	    /* Past the best start in a, only a longer run counts. */
	    const int want = (best == 0) ? 1 : (i < bi) ? best : best + 1;
	    if (std::min(reachJ, ahi - i) < want) {
		break;		/* Later positions leave even less room. */
	    }
	    ++done;
	    const int cap = std::min({reachJ, ahi - i, reachA[i]});
	    if (cap < want) {
		continue;
	    }
	    if (want > 1 && sa[i + want - 1] != sb[j + want - 1]) {
		continue;	/* Cannot be long enough. */
	    }
	    int t = 1;
	    while (t < cap && sa[i + t] == sb[j + t]) {
		++t;
	    }
	    done += t;
	    if (t > best || (t == best && i < bi)) {
		best = t;
		bi = i;
		bj = j;
	    }
	    if (done > budget) {
		return false;
	    }
	}
	if (++done > budget) {
	    return false;
	}
    }
    *seed = {bi, bj, best};
    return true;
}

/*
 * AutomatonSearch --
 *
 *	The seed run through a suffix automaton built over the search's own
 *	stretch of one list, with the other walked along it: time linear in
 *	both ranges. Built over b, the walk along a stops as soon as a run
 *	reaches the longest that the reach of the two ranges allows.
 */
Seed
AutomatonSearch(
    MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi)
{
    Seed seed = {alo, blo, 0};
    if (alo >= ahi || blo >= bhi) {
	return seed;
    }
    if (bhi - blo <= 2 * (ahi - alo)) {
	int bound = std::min(ahi - alo, bhi - blo);
	bound = std::min(bound, MaxReach(run->reachA, alo, ahi));
	if (run->guarded) {
	    bound = std::min(bound, MaxReach(run->reachB, blo, bhi));
	}
	BuildAutomaton(&run->sam, run->sb.data(), blo, bhi, run->tokensOfB,
		true);
	AutomatonRun r = LongestRunEndingFirst(&run->sam, run->sa.data(),
		alo, ahi, bound);
	if (r.length > 0) {
	    seed = {r.walkEnd - r.length + 1, r.builtEnd - r.length + 1,
		    r.length};
	}
    } else {
	BuildAutomaton(&run->sam, run->sa.data(), alo, ahi, run->tokensOfB,
		true);
	AutomatonRun r = LongestRunFirstInBuilt(&run->sam, run->sb.data(),
		blo, bhi);
	if (r.length > 0) {
	    seed = {r.builtEnd - r.length + 1, r.walkEnd - r.length + 1,
		    r.length};
	}
    }
    return seed;
}

/*
 * The seed run as the run decides: the scan of a while the run is not
 * guarded, then the race of the two scans described at the top of this
 * file.
 */
inline Seed
FindSeed(
    MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi)
{
    Seed seed;
    long long work;
    if (!run->guarded) {
	if (ScanA(run, alo, ahi, blo, bhi, run->allowance, &work, &seed)) {
	    run->allowance -= work;
	    return seed;
	}
	GuardRun(run);
    }
    const long long limit = kAutomatonWork
	    * (static_cast<long long>(ahi - alo) + (bhi - blo));
    for (long long budget = kFirstBudget; budget < limit; budget *= 4) {
	if (ScanA(run, alo, ahi, blo, bhi, budget, &work, &seed)
		|| ScanB(run, alo, ahi, blo, bhi, budget, &seed)) {
	    return seed;
	}
    }
    return AutomatonSearch(run, alo, ahi, blo, bhi);
}

} // namespace

MatchRun::MatchRun(
    std::pmr::memory_resource *r,
    std::pmr::memory_resource *growing)
    : arena(r), lena(0), lenb(0), fa(r), fb(r),
      texts(growing), tokensOfB(0), countInB(growing),
      popularAt(0), sa(r), sb(r), posStart(r), positions(r), reachA(r),
      allowance(0), guarded(false), keyedHash(false), posStartA(r),
      positionsA(r), reachB(r),
      intern(growing),
      sam(growing)
{
    /* The tables that grow as they fill, to sizes known only at the end,
     * come from growing (the workspace's tables), not from the arena: an
     * arena would keep every buffer they outgrow, while the heap, or a
     * mapping of their own, gives those back as they go. They go with
     * the run. */
}

/*
 *----------------------------------------------------------------------
 *
 * PrepareRun --
 *
 *	Builds the first part of the working state of a matching-blocks
 *	run: token numbers, and the positions of each indexed token of b.
 *	Which tokens are indexed follows the popularity rule of the index:
 *	in a b of n >= 200 tokens, a token with floor(n/100) + 2 or more
 *	occurrences is popular and has no positions. Without popular (the
 *	alignment of markup), every token of b is indexed. With byKeys (the
 *	same), tokens are numbered by their keys (NumberByKeys).
 *
 *----------------------------------------------------------------------
 */

void
PrepareRun(
    MatchRun *run,
    const TokenList &a,
    const TokenList &b,
    bool popular,
    bool byKeys)
{
    const int lena = static_cast<int>(a.size());
    const int lenb = static_cast<int>(b.size());
    run->lena = lena;
    run->lenb = lenb;
    run->keyedHash = NumberTokens(&run->intern, a, b, &run->fa, &run->fb,
	    &run->texts, &run->countInB, &run->tokensOfB).keyedHash;
    /* Numbered by keys, the tokens take their new numbers in the loops
     * below, which read them all anyway. */
    IntList renumbered(run->texts.get_allocator().resource());
    const bool keyed = byKeys && NumberByKeys(run, &renumbered);
    const int ids = static_cast<int>(run->texts.size());
    const IntList &countInB = run->countInB;

    const int popularAt = (popular && lenb >= 200) ? lenb / 100 + 2
	    : INT_MAX;
    run->popularAt = popularAt;
    run->posStart.assign(ids + 1, 0);
    for (int id = 0; id < ids; ++id) {
	int count = countInB[id];
	run->posStart[id + 1] = run->posStart[id]
		+ ((count < popularAt) ? count : 0);
    }
    run->positions.resize(run->posStart[ids]);
    IntList fill(run->posStart.begin(), run->posStart.end() - 1, run->arena);

    run->sb.resize(lenb);
    for (int j = 0; j < lenb; ++j) {
	int id = run->fb[j];
	if (keyed) {
	    id = run->fb[j] = renumbered[id];
	}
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
	if (keyed) {
	    id = run->fa[i] = renumbered[id];
	}
	run->sa[i] = (countInB[id] > 0 && countInB[id] < popularAt) ? id : -1;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PrepareSearch --
 *
 *	Completes the working state of a run prepared by PrepareRun: the
 *	reach of a against b and its tree, which every search reads, and
 *	the work the run's scans may do before it is guarded.
 *
 *----------------------------------------------------------------------
 */

void
PrepareSearch(
    MatchRun *run)
{
    if (run->lena == run->lenb && run->fa == run->fb) {
	EqualReach(&run->reachA, run->sa);
    } else {
	ComputeReach(run, &run->reachA, run->sa, run->sb);
    }
    run->guarded = false;
    run->allowance = kAllowancePerToken
	    * (static_cast<long long>(run->lena) + run->lenb) + 4096;
    run->reachB.reach.clear();
    run->posStartA.clear();
    run->positionsA.clear();
}

/*
 *----------------------------------------------------------------------
 *
 * FindLongestMatch --
 *
 *	Finds the longest matching run of [alo, ahi) in a and [blo, bhi) in
 *	b, with the tie-break and the extension over adjacent equal tokens
 *	described at the top of this file. way chooses how the seed run is
 *	found; every way gives the same run.
 *
 * Results:
 *	*besti, *bestj, *bestsize: the run; size 0 (at alo, blo) if none.
 *
 * Side effects:
 *	The run's count of scan work, and its guarded mode.
 *
 *----------------------------------------------------------------------
 */

void
FindLongestMatch(
    MatchRun *run,
    int alo,
    int ahi,
    int blo,
    int bhi,
    int *besti,
    int *bestj,
    int *bestsize,
    SearchWay way)
{
    Seed seed = {alo, blo, 0};
    long long work;
    switch (way) {
    case SEARCH_ANY:
	seed = FindSeed(run, alo, ahi, blo, bhi);
	break;
    case SEARCH_SCAN_A:
	ScanA(run, alo, ahi, blo, bhi, LLONG_MAX, &work, &seed);
	break;
    case SEARCH_SCAN_B:
	if (!run->guarded) {
	    GuardRun(run);
	}
	ScanB(run, alo, ahi, blo, bhi, LLONG_MAX, &seed);
	break;
    case SEARCH_AUTOMATON:
	seed = AutomatonSearch(run, alo, ahi, blo, bhi);
	break;
    }

    int bi = seed.i, bj = seed.j, best = seed.size;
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
