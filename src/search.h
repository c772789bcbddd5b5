/*
 * search.h --
 *
 *	Private to the files of the sequence matcher (interner.cpp,
 *	automaton.cpp, search.cpp, matcher.cpp, recordindex.cpp): the working
 *	state of one matching-blocks run, and the two structures it is built
 *	with, the interner that numbers tokens and the suffix automaton.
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
    std::vector<InternSlot> slots;
    std::vector<uint64_t> hashes;	/* Hash of each number's text. */
};

void NumberTokens(InternTables *tables, const std::vector<TokenText> &a,
	const std::vector<TokenText> &b, std::vector<int> *fa,
	std::vector<int> *fb, std::vector<TokenText> *texts,
	std::vector<int> *countInB, int *tokensOfB);
size_t InternBytes(const InternTables *tables);

/*
 *----------------------------------------------------------------------
 * The suffix automaton (automaton.cpp)
 *----------------------------------------------------------------------
 */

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

struct Automaton {
    std::vector<AutomatonState> states;
    std::vector<int> firstEnd;	/* Per state, when asked for: where the
				 * first occurrence of its strings ends. */
    std::vector<int> rootTo;	/* Transitions of the initial state, by
				 * symbol; -1 for none. */
    std::vector<int> rootUsed;	/* Symbols set in rootTo, for clearing. */
    std::vector<int> moreSym, moreTo, moreNext;
    std::vector<AutomatonSlot> table;	/* (state, symbol) -> further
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
void MatchingStatistics(const Automaton *sam, const int *seq, int n,
	int *reach);
AutomatonRun LongestRunEndingFirst(const Automaton *sam, const int *seq,
	int from, int to, int bound);
AutomatonRun LongestRunFirstInBuilt(const Automaton *sam, const int *seq,
	int from, int to);
size_t AutomatonBytes(const Automaton *sam);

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
    std::vector<int> reach;
    std::vector<int> maxTree;	/* Leaf base + k: maximum of block k. */
    int base;
};

/*
 * MatchRun --
 *
 *	Working state of one matching-blocks run over two lists a and b,
 *	built once by PrepareRun and PrepareSearch and read by every search
 *	of the run. A MatchRun may serve one run after another: each run
 *	fills every field afresh.
 *
 *	Tokens are numbered so that two tokens have the same number exactly
 *	when their texts are equal; the searches compare numbers only. The
 *	seed tokens are those that can take part in a seed run: tokens of a
 *	that are indexed in b (they occur in b and are not popular) and the
 *	tokens of b that are not popular.
 */
struct MatchRun {
    int lena, lenb;
    std::vector<int> fa, fb;	/* Number of each token of a and of b. */
    std::vector<TokenText> texts;	/* Text of each number. */
    int tokensOfB;		/* Numbers below this are the distinct tokens
				 * of b, in the order they first occur. */
    std::vector<int> countInB;	/* Occurrences of each number in b. */
    int popularAt;		/* Occurrences that make a token popular. */
    std::vector<int> sa, sb;	/* The numbers of seed tokens; -1 in a and
				 * -2 in b for all others, so that these
				 * never compare equal. */
    std::vector<int> posStart;	/* positions[posStart[t] .. posStart[t+1])
				 * are the positions in b of token t,
				 * ascending; empty unless t is indexed. */
    std::vector<int> positions;
    ReachTable reachA;		/* Of a against b. */

    /*
     * Guarded mode, entered when the plain scans of a run have done too
     * much work (search.cpp): the same for the other side, and the budget.
     */
    long long allowance;	/* Work the scans may still do unguarded. */
    bool guarded;
    std::vector<int> posStartA;	/* Positions in a of each seed token. */
    std::vector<int> positionsA;
    ReachTable reachB;		/* Of b against a. */

    InternTables intern;
    Automaton sam;
};

/* How a search is done, for the tests that hold each way to the plain
 * search: as the run decides, or one way only. */
enum SearchWay { SEARCH_ANY, SEARCH_SCAN_A, SEARCH_SCAN_B, SEARCH_AUTOMATON };

void PrepareRun(MatchRun *run, const std::vector<TokenText> &a,
	const std::vector<TokenText> &b);
void PrepareSearch(MatchRun *run);
void FindLongestMatch(MatchRun *run, int alo, int ahi, int blo, int bhi,
	int *besti, int *bestj, int *bestsize, SearchWay way = SEARCH_ANY);
size_t RunBytes(const MatchRun *run);

#endif /* TAGDELTA_SEARCH_H */
