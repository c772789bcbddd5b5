/*
 * search.h --
 *
 *	Private to the files of the sequence matcher (interner.cpp,
 *	automaton.cpp, search.cpp, matcher.cpp, workspace.cpp,
 *	recordindex.cpp, keynumbers.cpp): the working state of one matching-blocks run, and
 *	the two structures it is built with, the interner that numbers tokens
 *	and the suffix automaton.
 */

#ifndef TAGDELTA_SEARCH_H
#define TAGDELTA_SEARCH_H

#include "tagdelta.h"

#include <cstdint>
#include <vector>

/*
 *----------------------------------------------------------------------
 * The interner (interner.cpp)
 *----------------------------------------------------------------------
 */

/* A slot of the interner's table: a token number and the high bits of its
 * hash, so that most probes need not read the token. */
struct InternSlot {
    uint32_t tag;
    int id;			/* -1 if the slot is free. */
};

struct InternTables {
    explicit InternTables(std::pmr::memory_resource *r)
	: slots(r), hashes(r) {}
    std::pmr::vector<InternSlot> slots;
    std::pmr::vector<uint64_t> hashes;	/* Hash of each number's text. */
};

/* What a numbering ended with: whether it moved to the keyed hash (which
 * the record's index then takes too), and the units its probes spent
 * under the quick one, for the tests (interner.cpp). */
struct InternOutcome {
    bool keyedHash;
    long quickWork;
};

typedef std::pmr::vector<int> IntList;

InternOutcome NumberTokens(InternTables *tables, const TokenList &a,
	const TokenList &b, IntList *fa, IntList *fb, TokenList *texts,
	IntList *countInB, int *tokensOfB);

/*
 *----------------------------------------------------------------------
 * The suffix automaton (automaton.cpp)
 *----------------------------------------------------------------------
 */

struct AutomatonState {
    int len;			/* Longest string of the state. */
    int link;			/* Suffix link; -1 for the initial state. */
    int sym, to;		/* First transition; sym -1 if none. */
    int sym2, to2;		/* Second transition; sym2 -1 if none. */
    int more;			/* First further transition, or -1. */
};

struct AutomatonSlot {
    int state;			/* -1 if the slot is free. */
    int sym;
    int edge;			/* Index into the further transitions. */
};

struct Automaton {
    explicit Automaton(std::pmr::memory_resource *r)
	: states(r), firstEnd(r), rootTo(r), rootUsed(r), moreSym(r),
	  moreTo(r), moreNext(r), table(r) {}
    std::pmr::vector<AutomatonState> states;
    IntList firstEnd;		/* Per state, when asked for: where the
				 * first occurrence of its strings ends. */
    IntList rootTo;		/* Transitions of the initial state, by
				 * symbol; -1 for none. */
    IntList rootUsed;		/* Symbols set in rootTo, for clearing. */
    IntList moreSym, moreTo, moreNext;
    std::pmr::vector<AutomatonSlot> table;	/* (state, symbol) -> further
						 * transition. */
};

/*
 * A run of the walked sequence that occurs in the strings the automaton
 * was built on: its length, where it ends in the walked sequence, and
 * where its first occurrence in the built strings ends.
 */
struct AutomatonRun {
    int length, walkEnd, builtEnd;
};

void BuildAutomaton(Automaton *sam, const int *seq, int from, int to,
	int symbols, bool firstEnds);
void ReleaseAutomaton(Automaton *sam);
void MatchingStatistics(const Automaton *sam, const int *seq, int n,
	int *reach);
AutomatonRun LongestRunEndingFirst(const Automaton *sam, const int *seq,
	int from, int to, int bound);
AutomatonRun LongestRunFirstInBuilt(const Automaton *sam, const int *seq,
	int from, int to);

/*
 *----------------------------------------------------------------------
 * The search (search.cpp)
 *----------------------------------------------------------------------
 */

/*
 * ReachTable --
 *
 *	reach[x]: the length of the longest run of seed tokens that starts
 *	at position x of one list and occurs anywhere in the other (the
 *	matching statistics of one list against the other), with a max tree
 *	over blocks of it.
 */
struct ReachTable {
    explicit ReachTable(std::pmr::memory_resource *r)
	: reach(r), maxTree(r), base(0) {}
    IntList reach;
    IntList maxTree;		/* Leaf base + k: maximum of block k. */
    int base;
};

/*
 * MatchRun --
 *
 *	Working state of one matching-blocks run over two lists a and b,
 *	built once by PrepareRun and PrepareSearch and read by every search
 *	of the run, in memory from the given resource (the command's arena).
 *	A MatchRun may serve one run after another: each run fills every
 *	field afresh.
 *
 *	Tokens are numbered so that two tokens have the same number exactly
 *	when their texts are equal; the searches compare numbers only. The
 *	seed tokens are those that can take part in a seed run: tokens of a
 *	that are indexed in b (they occur in b and are not popular) and the
 *	tokens of b that are not popular.
 */
struct MatchRun {
    explicit MatchRun(
	std::pmr::memory_resource *r = std::pmr::get_default_resource(),
	std::pmr::memory_resource *growing = std::pmr::new_delete_resource());

    std::pmr::memory_resource *arena;
    int lena, lenb;
    IntList fa, fb;		/* Number of each token of a and of b. */
    TokenList texts;		/* Text of each number. */
    int tokensOfB;		/* Numbers below this are the distinct tokens
				 * of b, in the order they first occur. */
    IntList countInB;		/* Occurrences of each number in b. */
    int popularAt;		/* Occurrences that make a token popular. */
    IntList sa, sb;		/* The numbers of seed tokens; -1 in a and
				 * -2 in b for all others, so that these
				 * never compare equal. */
    IntList posStart;		/* positions[posStart[t] .. posStart[t+1])
				 * are the positions in b of token t,
				 * ascending; empty unless t is indexed. */
    IntList positions;
    ReachTable reachA;		/* Of a against b. */

    /*
     * Guarded mode, entered when the plain scans of a run have done too
     * much work (search.cpp): the same for the other side, and the budget.
     */
    long long allowance;	/* Work the scans may still do unguarded. */
    bool guarded;
    bool keyedHash;		/* The numbering moved to the keyed hash
				 * (interner.cpp), which the index takes. */
    IntList posStartA;		/* Positions in a of each seed token. */
    IntList positionsA;
    ReachTable reachB;		/* Of b against a. */

    InternTables intern;
    Automaton sam;
};

/* How a search is done, for the tests that hold each way to the plain
 * search: as the run decides, or one way only. */
enum SearchWay { SEARCH_ANY, SEARCH_SCAN_A, SEARCH_SCAN_B, SEARCH_AUTOMATON };

void PrepareRun(MatchRun *run, const TokenList &a, const TokenList &b,
	bool popular = true, bool byKeys = false);
void PrepareSearch(MatchRun *run);
void FindLongestMatch(MatchRun *run, int alo, int ahi, int blo, int bhi,
	int *besti, int *bestj, int *bestsize, SearchWay way = SEARCH_ANY);

/* keynumbers.cpp */
bool NumberByKeys(MatchRun *run, IntList *renumbered);

#endif /* TAGDELTA_SEARCH_H */
