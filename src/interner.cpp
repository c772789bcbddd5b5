/*
 * interner.cpp --
 *
 *	Numbers the tokens of two lists densely from 0, so that two tokens
 *	get the same number exactly when their texts are equal, byte for
 *	byte. The tokens of b are numbered first, in the order they first
 *	occur; a token of a that b does not hold gets a number above those.
 *
 *	The table is open addressing over the texts themselves: the bytes
 *	stay where they are, in the compared texts or in the list elements,
 *	which outlive the run.
 *
 *	A run starts with QuickHash (keyedhash.h), which costs a few
 *	multiplications a token, and moves to KeyedHash (SipHash, several
 *	times dearer on short tokens) as soon as its probes cost more than a
 *	table under a good hash would: then every text in the table is
 *	hashed again and the run goes on with SipHash.
 *	The quick hash is keyed too, but a difference of its input in the top
 *	bit of a word changes its state in a way that does not depend on the
 *	key, so texts can be written that share its value under every key;
 *	what such texts can cost is bounded by the probe budget (see
 *	ProbeBudget). The numbers do not depend on the hash: a text's number
 *	is fixed by the order in which texts first occur.
 */

#include "keyedhash.h"
#include "search.h"

#include <cstring>

namespace {

/*
 * Equal bytes, compared a word at a time. Tokens are mostly a few bytes
 * long, and for them this costs less than a call of memcmp (measured: the
 * call alone made a comparison of two 1 MB pages 2% slower).
 */
inline bool
SameBytes(
    const char *x,
    const char *y,
    Tcl_Size length)
{
    const size_t n = static_cast<size_t>(length);
    if (n >= 8) {
	for (size_t k = 0; k + 8 < n; k += 8) {
	    if (LoadWord64(x + k) != LoadWord64(y + k)) {
		return false;
	    }
	}
	return LoadWord64(x + n - 8) == LoadWord64(y + n - 8);
    }
    if (n >= 4) {
	return LoadWord32(x) == LoadWord32(y)
		&& LoadWord32(x + n - 4) == LoadWord32(y + n - 4);
    }
    for (size_t k = 0; k < n; ++k) {
	if (x[k] != y[k]) {
	    return false;
	}
    }
    return true;
}

/*
 * ProbeBudget --
 *
 *	What the quick hash may spend on probing before the run moves to
 *	SipHash. A lookup that reads more than kFreeSlots slots beyond the
 *	first or meets another text of its length and tag is made again by
 *	LongProbe, which pays a unit for each slot beyond the first and for
 *	each word of eight bytes that a comparison with another text may
 *	read; a growth of the table pays likewise for placing an entry
 *	again where that reads more than kFreeSlots slots beyond the first.
 *	The run may spend kInitialCredit units and kCreditPerToken more for
 *	each token it numbers and each entry a growth places. Under a good
 *	hash, at the table's load of a half at most, a lookup reads about
 *	half a slot beyond the first on average, seldom more than
 *	kFreeSlots, and almost never meets another text of its tag, so that
 *	texts nobody aimed at the hash spend almost nothing.
 *
 *	The budget is a total over the run, not a bound on one probe: what
 *	the quick hash costs beyond a good hash is at most kInitialCredit
 *	units, plus kCreditPerToken units, kFreeSlots slots and one
 *	comparison (of no more words than the token's own hash reads) a
 *	token, however the colliding texts are spread over clusters of
 *	whatever length, so that texts made to keep every probe just short
 *	of a bound still cost no more than linear time. Once the budget is
 *	spent the run hashes with SipHash, which has no such collisions to
 *	be found without the key.
 */
constexpr size_t kFreeSlots = 8;
constexpr long kCreditPerToken = 3;
constexpr long kInitialCredit = 4096;

struct Interner {
    const HashKey key;
    std::pmr::vector<InternSlot> &slots;
    std::pmr::vector<uint64_t> &hashes;
    TokenList &texts;
    bool keyed = false;		/* SipHash instead of the quick hash. */
    long spent = 0;		/* ProbeBudget: the units spent and */
    long allowed = 0;		/* those the run may spend. */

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
	slots.assign(size, InternSlot{0, -1});
	texts.clear();
	texts.reserve(size / 2);
	hashes.clear();
	hashes.reserve(size / 2);
	allowed = kInitialCredit + kCreditPerToken * static_cast<long>(tokens);
    }

    /*
     * Pays units of the budget.
     *
     * Results:
     *	false once the budget is spent.
     */
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    bool
    Pay(long units)
    {
	spent += units;
	return spent <= allowed;
    }

    /*
     * Places every text again into a table of size slots by its hash.
     * Under the quick hash the probes are paid from the budget, and the
     * placing stops (false) when it is spent.
     */
    bool
    Place(size_t size)
    {
	slots.assign(size, InternSlot{0, -1});
	const size_t mask = size - 1;
	if (!keyed) {
	    allowed += kCreditPerToken * static_cast<long>(texts.size());
	}
	for (size_t id = 0; id < texts.size(); ++id) {
	    size_t s = hashes[id] & mask;
	    while (slots[s].id != -1) {
		s = (s + 1) & mask;
	    }
	    const size_t extra = (s - hashes[id]) & mask;
	    if (!keyed && extra > kFreeSlots
		    && !Pay(static_cast<long>(extra))) {
		return false;
	    }
	    slots[s] = {static_cast<uint32_t>(hashes[id] >> 32),
		    static_cast<int>(id)};
	}
	return true;
    }

    /* Moves the run to SipHash: every text is hashed again and placed. */
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void
    UseKeyedHash()
    {
	keyed = true;
	for (size_t id = 0; id < texts.size(); ++id) {
	    hashes[id] = KeyedHash(key, texts[id].bytes,
		    static_cast<size_t>(texts[id].length));
	}
	Place(slots.size());
    }

#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void
    Grow()
    {
	if (!Place(slots.empty() ? 1024 : slots.size() * 2)) {
	    UseKeyedHash();
	}
    }

    /*
     * LongProbe --
     *
     *	The lookup of t under the quick hash h once its probe has read more
     *	than kFreeSlots slots beyond the first or met another text of its
     *	length and tag: made again from the first slot, paying from the
     *	budget for the slots beyond the first and for the comparisons
     *	with other texts; the run moves to SipHash once the budget is
     *	spent.
     *
     * Results:
     *	The number of t.
     */
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    int
    LongProbe(const TokenText &t, uint64_t h)
    {
	const uint32_t tag = static_cast<uint32_t>(h >> 32);
	const size_t mask = slots.size() - 1;
	long units = 0;
	int id = -1;
	size_t s = h & mask;
	for (; slots[s].id != -1; s = (s + 1) & mask) {
	    if (slots[s].tag == tag) {
		const TokenText &u = texts[slots[s].id];
		if (u.length == t.length) {
		    if (SameBytes(u.bytes, t.bytes, t.length)) {
			id = slots[s].id;
			break;
		    }
		    units += 1 + static_cast<long>(t.length / 8);
		}
	    }
	}
	if (id < 0) {
	    id = static_cast<int>(texts.size());
	    texts.push_back(t);
	    hashes.push_back(h);
	    slots[s] = {tag, id};
	}
	if (!Pay(units + static_cast<long>((s - h) & mask))) {
	    UseKeyedHash();
	}
	return id;
    }

    /*
     * The number of the text t, under the keyed hash or the quick one
     * (which the caller chooses by keyed, and stops choosing once keyed
     * is set). Inlined into the loops of NumberTokens, as the call of
     * each token would cost more than its probe.
     */
    template <bool useKeyed>
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    int
    Intern(const TokenText &t)
    {
	if ((texts.size() + 1) * 2 > slots.size()) {
	    Grow();
	}
	const size_t n = static_cast<size_t>(t.length);
	const uint64_t h = useKeyed ? KeyedHash(key, t.bytes, n)
		: QuickHash(key, t.bytes, n);
	const uint32_t tag = static_cast<uint32_t>(h >> 32);
	const size_t mask = slots.size() - 1;
	size_t s = h & mask;
	size_t extra = 0;	/* Slots read beyond the first. */
	for (; slots[s].id != -1; s = (s + 1) & mask) {
	    if (slots[s].tag == tag) {
		const TokenText &u = texts[slots[s].id];
		if (u.length == t.length) {
		    if (SameBytes(u.bytes, t.bytes, t.length)) {
			return slots[s].id;
		    }
		    if (!useKeyed) {
			return LongProbe(t, h);
		    }
		}
	    }
	    if (!useKeyed && ++extra > kFreeSlots) {
		return LongProbe(t, h);
	    }
	}
	const int id = static_cast<int>(texts.size());
	texts.push_back(t);
	hashes.push_back(h);
	slots[s] = {tag, id};
	return id;
    }
};

/*
 * NumberOfB, NumberOfA --
 *
 *	Number the tokens of b (counting each number's occurrences in b) or
 *	of a from position j on, under the keyed hash or, while the run
 *	keeps it, the quick one.
 *
 * Results:
 *	The position where the numbering stopped: the end of the list, or
 *	the token after the one under the quick hash that moved the run to
 *	the keyed one.
 */
template <bool useKeyed>
size_t
NumberOfB(
    Interner *interner,
    const TokenList &b,
    size_t j,
    IntList *fb,
    IntList *countInB)
{
    for (; j < b.size() && (useKeyed || !interner->keyed); ++j) {
	const int id = interner->Intern<useKeyed>(b[j]);
	if (id == static_cast<int>(countInB->size())) {
	    countInB->push_back(0);
	}
	++(*countInB)[id];
	(*fb)[j] = id;
    }
    return j;
}

template <bool useKeyed>
size_t
NumberOfA(
    Interner *interner,
    const TokenList &a,
    size_t i,
    IntList *fa)
{
    for (; i < a.size() && (useKeyed || !interner->keyed); ++i) {
	(*fa)[i] = interner->Intern<useKeyed>(a[i]);
    }
    return i;
}

/* The rest of a list under the keyed hash, out of the line of the quick
 * loops. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
NumberRestOfB(
    Interner *interner,
    const TokenList &b,
    size_t j,
    IntList *fb,
    IntList *countInB)
{
    NumberOfB<true>(interner, b, j, fb, countInB);
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
NumberRestOfA(
    Interner *interner,
    const TokenList &a,
    size_t i,
    IntList *fa)
{
    NumberOfA<true>(interner, a, i, fa);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * NumberTokens --
 *
 *	Numbers the tokens of b, then those of a, and counts how often each
 *	number occurs in b.
 *
 * Results:
 *	fa, fb: the number of each token; texts: the text of each number;
 *	countInB: the occurrences in b of each number; *tokensOfB: how many
 *	distinct tokens b holds (their numbers are the ones below it). The
 *	outcome: whether the numbering moved to the keyed hash, and what its
 *	quick probes cost.
 *
 * Side effects:
 *	The table of the interner is emptied and its memory given back.
 *
 *----------------------------------------------------------------------
 */

InternOutcome
NumberTokens(
    InternTables *tables,
    const TokenList &a,
    const TokenList &b,
    IntList *fa,
    IntList *fb,
    TokenList *texts,
    IntList *countInB,
    int *tokensOfB)
{
    Interner interner{ProcessHashKey(), tables->slots, tables->hashes, *texts};
    interner.Reserve(a.size() + b.size());
    fb->resize(b.size());
    countInB->clear();
    /* Each list under the quick hash as long as the run keeps it, then
     * under the keyed one. */
    size_t j = NumberOfB<false>(&interner, b, 0, fb, countInB);
    if (j < b.size()) {
	NumberRestOfB(&interner, b, j, fb, countInB);
    }
    *tokensOfB = static_cast<int>(texts->size());
    fa->resize(a.size());
    size_t i = NumberOfA<false>(&interner, a, 0, fa);
    if (i < a.size()) {
	NumberRestOfA(&interner, a, i, fa);
    }
    countInB->resize(texts->size(), 0);
    /* The table has done its work: its memory goes back before the run
     * takes more. */
    tables->slots = std::pmr::vector<InternSlot>(
	    tables->slots.get_allocator().resource());
    tables->hashes = std::pmr::vector<uint64_t>(
	    tables->hashes.get_allocator().resource());
    return {interner.keyed, interner.spent};
}
