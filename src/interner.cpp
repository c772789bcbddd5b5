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
 *	which outlive the run. The texts are hashed with the process's key
 *	(keyedhash.h), so that no writer of a text can put its tokens into
 *	one probe cluster.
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

struct Interner {
    const HashKey key;
    std::pmr::vector<InternSlot> &slots;
    std::pmr::vector<uint64_t> &hashes;
    TokenList &texts;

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
    }

    void
    Grow()
    {
	size_t size = slots.empty() ? 1024 : slots.size() * 2;
	slots.assign(size, InternSlot{0, -1});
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

    /* Inlined into the loops of NumberTokens, as the call of each token
     * would cost more than its probe. */
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    int
    Intern(const TokenText &t)
    {
	if ((texts.size() + 1) * 2 > slots.size()) {
	    Grow();
	}
	const uint64_t h = KeyedHash(key, t.bytes,
		static_cast<size_t>(t.length));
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
 *	distinct tokens b holds (their numbers are the ones below it).
 *
 * Side effects:
 *	The table of the interner is emptied and its memory given back.
 *
 *----------------------------------------------------------------------
 */

void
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
    for (size_t j = 0; j < b.size(); ++j) {
	const int id = interner.Intern(b[j]);
	if (id == static_cast<int>(countInB->size())) {
	    countInB->push_back(0);
	}
	++(*countInB)[id];
	(*fb)[j] = id;
    }
    *tokensOfB = static_cast<int>(texts->size());
    fa->resize(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
	(*fa)[i] = interner.Intern(a[i]);
    }
    countInB->resize(texts->size(), 0);
    /* The table has done its work: its memory goes back before the run
     * takes more. */
    tables->slots = std::pmr::vector<InternSlot>(
	    tables->slots.get_allocator().resource());
    tables->hashes = std::pmr::vector<uint64_t>(
	    tables->hashes.get_allocator().resource());
}
