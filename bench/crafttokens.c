/*
 * crafttokens.c --
 *
 *	Prints COUNT tokens of eight bytes, one a line, whose hashes
 *	under the interner's former, unkeyed hash (copied below) share their
 *	low 24 bits: in that interner's table every one of them starts its
 *	probe at the same slot. The hash is a bijection of the eight bytes
 *	xored with a constant, so each token is found by inverting it on a
 *	hash with the chosen low bits and random high bits, until the bytes
 *	are all printable, none of them "<", ">", "&" or a quote. A token may
 *	come twice (rarely); the caller keeps the first.
 *
 *	    cc -O2 -o crafttokens crafttokens.c && ./crafttokens COUNT SEED
 */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The former hash of an eight-byte token, as the interner had it. */
static uint64_t
FormerHash(const char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    uint64_t h = 0x9e3779b97f4a7c15ull * 9;
    h ^= w;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

static uint64_t
Inverse(uint64_t m)
{
    uint64_t x = m;
    for (int k = 0; k < 6; ++k) {
	x *= 2 - m * x;
    }
    return x;
}

/* The eight bytes whose former hash is h; inv1, inv2 are the inverses of
 * its two multipliers. */
static uint64_t
Unhash(uint64_t h, uint64_t inv1, uint64_t inv2)
{
    h ^= h >> 32;
    h *= inv2;
    h ^= (h >> 31) ^ (h >> 62);
    h *= inv1;
    return h ^ (0x9e3779b97f4a7c15ull * 9);
}

static int
Plain(unsigned c)
{
    return c > 0x20 && c < 0x7f && !strchr("<>&\"'", (int) c);
}

int
main(int argc, char **argv)
{
    if (argc != 3) {
	fprintf(stderr, "usage: crafttokens COUNT SEED\n");
	return 2;
    }
    long count = atol(argv[1]);
    uint64_t state = strtoull(argv[2], NULL, 10) * 0x9e3779b97f4a7c15ull + 1;
    const uint64_t low = 0x5a5a5aull;
    const uint64_t inv1 = Inverse(0x94d049bb133111ebull);
    const uint64_t inv2 = Inverse(0xbf58476d1ce4e5b9ull);
    for (long found = 0; found < count; ) {
	state = state * 6364136223846793005ull + 1442695040888963407ull;
	uint64_t h = (state & ~0xffffffull) | low;
	uint64_t w = Unhash(h, inv1, inv2);
	char bytes[9];
	int ok = 1;
	for (int k = 0; k < 8; ++k) {
	    bytes[k] = (char) (w >> (8 * k));
	    ok = ok && Plain((unsigned char) bytes[k]);
	}
	if (!ok) {
	    continue;
	}
	bytes[8] = '\0';
	if ((FormerHash(bytes) & 0xffffff) != low) {
	    fprintf(stderr, "crafttokens: inversion failed\n");
	    return 1;
	}
	puts(bytes);
	++found;
    }
    return 0;
}
