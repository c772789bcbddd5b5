/*
 * keyedhash.h --
 *
 *	The hash of token texts, keyed with a secret that the process draws
 *	once, when the library is first loaded: the interner's table and the
 *	record's two tables use it, so that nobody who writes the texts can
 *	choose tokens that fall together in one chain or probe cluster.
 *
 *	The hash is a keyed multiply-xorshift over 64 bits of state: the
 *	first key word and the length start the state, each word of eight
 *	bytes (the last one overlapping the one before it; a shorter token
 *	packed into one word) is mixed in by an xor, a multiplication and an
 *	xorshift, and the second key word goes in before a final
 *	multiplication, whose high bits are then folded into the low ones
 *	that choose a slot. The key decides only where in a table a text
 *	goes, and with it the order in which a walk over the table meets the
 *	entries; no result depends on that order.
 */

#ifndef TAGDELTA_KEYEDHASH_H
#define TAGDELTA_KEYEDHASH_H

#include "tagdelta.h"

#include <cstdint>
#include <cstring>

struct HashKey {
    uint64_t k0, k1;
};

/* keyedhash.cpp */
const HashKey &ProcessHashKey();
void SetHashKey(const HashKey &key);
void InitKeyedStringTable(Tcl_HashTable *table);

inline uint64_t
LoadWord64(
    const char *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline uint64_t
LoadWord32(
    const char *p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

/*
 * KeyedHash --
 *
 *	The keyed hash of the n bytes at p.
 */
inline uint64_t
KeyedHash(
    const HashKey &key,
    const char *p,
    size_t n)
{
    auto step = [](uint64_t h, uint64_t w) {
	h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
	return h ^ (h >> 29);
    };
    uint64_t h = key.k0 ^ (0x9e3779b97f4a7c15ull * (n + 1));
    if (n >= 8) {
	for (size_t k = 0; k + 8 < n; k += 8) {
	    h = step(h, LoadWord64(p + k));
	}
	h = step(h, LoadWord64(p + n - 8));
    } else if (n >= 4) {
	h = step(h, LoadWord32(p) | (LoadWord32(p + n - 4) << 32));
    } else if (n > 0) {
	const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
	h = step(h, u[0] | (static_cast<uint64_t>(u[n / 2]) << 8)
		| (static_cast<uint64_t>(u[n - 1]) << 16));
    }
    h = (h ^ key.k1) * 0x94d049bb133111ebull;
    return h ^ (h >> 32);
}

#endif /* TAGDELTA_KEYEDHASH_H */
