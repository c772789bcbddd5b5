/*
 * keyedhash.h --
 *
 *	The hashes of token texts, keyed with a secret that the process
 *	draws once, when the library is first loaded, so that nobody who
 *	writes the texts can choose tokens that fall together in one chain
 *	or probe cluster.
 *
 *	KeyedHash is SipHash-1-3 (Aumasson and Bernstein's keyed hash, with
 *	one compression round a word and three finalisation rounds), made
 *	for this use: its designers claim that without the key no one can
 *	find texts of equal hash faster than by trying, so that no
 *	difference between two texts has an effect on the state that does
 *	not depend on the key, to be cancelled by a later word. QuickHash,
 *	several times cheaper on short tokens, has such differences: the
 *	interner starts each run with it, holds its cost to a budget and
 *	moves to KeyedHash once the budget is spent (interner.cpp), and the
 *	record's tables hash the texts of a run by the hash its interner
 *	ended with (recordindex.cpp).
 *
 *	The key decides only where in a table a text goes, and with it the
 *	order in which a walk over the table meets the entries, and when
 *	the interner moves from one hash to the other; no result depends on
 *	either.
 */

#ifndef TAGDELTA_KEYEDHASH_H
#define TAGDELTA_KEYEDHASH_H

#include "tagdelta.h"

#include <cstdint>
#include <cstring>

struct HashKey {
    uint64_t k0, k1;	/* The key's 16 bytes, read as two little-endian
			 * words. */
};

/* keyedhash.cpp */
const HashKey &ProcessHashKey();
void SetHashKey(const HashKey &key);
void InitKeyedStringTable(Tcl_HashTable *table, bool quick = false);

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
 * The words of a message are read little-endian, as SipHash defines them,
 * whatever the machine's byte order.
 */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint64_t
LittleEndian64(
    uint64_t w)
{
    return __builtin_bswap64(w);
}
inline uint64_t
LittleEndian32(
    uint64_t w)
{
    return __builtin_bswap32(static_cast<uint32_t>(w));
}
#else
inline uint64_t
LittleEndian64(
    uint64_t w)
{
    return w;
}
inline uint64_t
LittleEndian32(
    uint64_t w)
{
    return w;
}
#endif

inline uint64_t
RotateLeft64(
    uint64_t x,
    int b)
{
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;
};

/*
 * SipRound --
 *
 *	One round of SipHash's add-rotate-xor permutation of the state.
 */
inline void
SipRound(
    SipState &s)
{
    s.v0 += s.v1;
    s.v1 = RotateLeft64(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = RotateLeft64(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = RotateLeft64(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = RotateLeft64(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = RotateLeft64(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = RotateLeft64(s.v2, 32);
}

/*
 * SipCompress --
 *
 *	Mixes the message word m into the state with c rounds.
 */
template <int c>
inline void
SipCompress(
    SipState &s,
    uint64_t m)
{
    s.v3 ^= m;
    for (int r = 0; r < c; ++r) {
	SipRound(s);
    }
    s.v0 ^= m;
}

/*
 * SipHash --
 *
 *	SipHash-c-d of the n bytes at p under key: the state starts from the
 *	key and the constants "somepseudorandomlygeneratedbytes", each whole
 *	word of eight bytes is compressed, then a last word of the bytes
 *	left over with the length's low byte in its top byte; 0xff goes
 *	into v2 and d rounds finish.
 *
 * Results:
 *	The 64-bit hash.
 */
template <int c, int d>
inline uint64_t
SipHash(
    const HashKey &key,
    const char *p,
    size_t n)
{
    SipState s = {key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
	    key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
    const char *end = p + (n & ~static_cast<size_t>(7));
    for (; p != end; p += 8) {
	SipCompress<c>(s, LittleEndian64(LoadWord64(p)));
    }
    /* The bytes left over, read by loads that may overlap: a byte read
     * twice lands twice in the same place. */
    const size_t left = n & 7;
    uint64_t last = static_cast<uint64_t>(n) << 56;
    if (left >= 4) {
	last |= LittleEndian32(LoadWord32(p))
		| (LittleEndian32(LoadWord32(p + left - 4)) << (8 * (left - 4)));
    } else if (left > 0) {
	const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
	last |= u[0] | (static_cast<uint64_t>(u[left / 2]) << (8 * (left / 2)))
		| (static_cast<uint64_t>(u[left - 1]) << (8 * (left - 1)));
    }
    SipCompress<c>(s, last);
    s.v2 ^= 0xff;
    for (int r = 0; r < d; ++r) {
	SipRound(s);
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

/*
 * KeyedHash --
 *
 *	The keyed hash of the n bytes at p: SipHash-1-3. The interner takes
 *	a slot from its low bits and a tag from its high ones.
 */
inline uint64_t
KeyedHash(
    const HashKey &key,
    const char *p,
    size_t n)
{
    return SipHash<1, 3>(key, p, n);
}

/*
 * QuickHash --
 *
 *	The quick hash of the n bytes at p: a keyed multiply-xorshift over 64
 *	bits of state. The first key word and the length start the state,
 *	each word of eight bytes (the last one overlapping the one before
 *	it; a shorter token packed into one word) is mixed in by an xor, a
 *	multiplication and an xorshift, and the second key word goes in
 *	before a final multiplication, whose high bits are then folded into
 *	the low ones that choose a slot. Good on the texts people write, but
 *	no defence against texts written to collide: only the probe budget
 *	makes it safe to use (interner.cpp).
 */
inline uint64_t
QuickHash(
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
