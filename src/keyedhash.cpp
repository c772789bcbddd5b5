/*
 * keyedhash.cpp --
 *
 *	The process's hash key, drawn from the system's random source the
 *	first time it is asked for, and the key type of the string-keyed
 *	Tcl hash tables whose keys are token texts: Tcl's own string hash
 *	is unkeyed and simple enough that words of one hash value can be
 *	made in any number, and all of them then fall into one chain.
 */

#include "keyedhash.h"

#include <chrono>
#include <cstddef>
#include <cstdio>

/* getrandom where the C library has it (glibc 2.25, musl 1.1.20), else
 * /dev/urandom, else a key made from what the process has at hand. */
#if defined(__linux__) && defined(__has_include)
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define HAVE_GETRANDOM 1
#endif
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

/* Tcl 8.6 hashes to unsigned int, Tcl 9 to TCL_HASH_TYPE. */
#ifndef TCL_HASH_TYPE
#define TCL_HASH_TYPE unsigned
#endif

namespace {

/*
 * ReadRandom --
 *
 *	Fills the n bytes at p from the system's random source.
 *
 * Results:
 *	true when every byte came from it.
 */
bool
ReadRandom(
    void *p,
    size_t n)
{
#if defined(HAVE_GETRANDOM)
    if (getrandom(p, n, GRND_NONBLOCK) == static_cast<ssize_t>(n)) {
	return true;
    }
#endif
    std::FILE *f = std::fopen("/dev/urandom", "rb");
    if (f == nullptr) {
	return false;
    }
    const bool full = std::fread(p, 1, n, f) == n;
    std::fclose(f);
    return full;
}

/*
 * Mix64 --
 *
 *	A bijective mix of 64 bits, for the key made without a random
 *	source.
 */
uint64_t
Mix64(
    uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/*
 * DrawKey --
 *
 *	A new key: random bytes, or where the system has none to give, a mix
 *	of the clock, the process and the address of the key, which no
 *	writer of a text can know either.
 */
HashKey
DrawKey(
    const void *where)
{
    HashKey key;
    if (ReadRandom(&key, sizeof key)) {
	return key;
    }
    uint64_t seed = static_cast<uint64_t>(std::chrono::high_resolution_clock
	    ::now().time_since_epoch().count());
#if defined(__unix__) || defined(__APPLE__)
    seed ^= static_cast<uint64_t>(getpid()) << 40;
#endif
    seed ^= reinterpret_cast<uintptr_t>(where);
    key.k0 = Mix64(seed);
    key.k1 = Mix64(key.k0 ^ seed);
    return key;
}

HashKey &
TheKey()
{
    static HashKey key = DrawKey(&key);
    return key;
}

/*
 * The procedures of the key type: the keyed hash of the key string, and
 * an entry that holds its own copy of the string, as in Tcl's own
 * string-keyed tables.
 */

TCL_HASH_TYPE
HashStringKey(
    Tcl_HashTable *,
    void *keyPtr)
{
    const char *s = static_cast<const char *>(keyPtr);
    return static_cast<TCL_HASH_TYPE>(
	    KeyedHash(TheKey(), s, std::strlen(s)));
}

TCL_HASH_TYPE
QuickHashStringKey(
    Tcl_HashTable *,
    void *keyPtr)
{
    const char *s = static_cast<const char *>(keyPtr);
    return static_cast<TCL_HASH_TYPE>(
	    QuickHash(TheKey(), s, std::strlen(s)));
}

int
CompareStringKeys(
    void *keyPtr,
    Tcl_HashEntry *hPtr)
{
    return std::strcmp(static_cast<const char *>(keyPtr), hPtr->key.string)
	    == 0;
}

Tcl_HashEntry *
AllocStringEntry(
    Tcl_HashTable *,
    void *keyPtr)
{
    const char *s = static_cast<const char *>(keyPtr);
    const size_t size = std::strlen(s) + 1;
    const size_t keyRoom = (size < sizeof(void *)) ? sizeof(void *) : size;
    Tcl_HashEntry *hPtr = reinterpret_cast<Tcl_HashEntry *>(
	    Tcl_Alloc(offsetof(Tcl_HashEntry, key) + keyRoom));
    std::memset(hPtr, 0, offsetof(Tcl_HashEntry, key));
    std::memcpy(hPtr->key.string, s, size);
    return hPtr;
}

void
FreeStringEntry(
    Tcl_HashEntry *hPtr)
{
    Tcl_Free(reinterpret_cast<char *>(hPtr));
}

const Tcl_HashKeyType keyedStringType = {
    TCL_HASH_KEY_TYPE_VERSION,	/* version */
    0,				/* flags: the hash is mixed already */
    HashStringKey,		/* hashKeyProc */
    CompareStringKeys,		/* compareKeysProc */
    AllocStringEntry,		/* allocEntryProc */
    FreeStringEntry		/* freeEntryProc */
};

const Tcl_HashKeyType quickStringType = {
    TCL_HASH_KEY_TYPE_VERSION,	/* version */
    0,				/* flags: the hash is mixed already */
    QuickHashStringKey,		/* hashKeyProc */
    CompareStringKeys,		/* compareKeysProc */
    AllocStringEntry,		/* allocEntryProc */
    FreeStringEntry		/* freeEntryProc */
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ProcessHashKey --
 *
 *	The key of every token hash in the process, drawn the first time
 *	it is asked for (the library's load asks for it).
 *
 *----------------------------------------------------------------------
 */

const HashKey &
ProcessHashKey()
{
    return TheKey();
}

/*
 *----------------------------------------------------------------------
 *
 * SetHashKey --
 *
 *	Replaces the process's key, for the tests that show results not to
 *	depend on it. Only while no record holds an index: its entries were
 *	placed by the old key.
 *
 *----------------------------------------------------------------------
 */

void
SetHashKey(
    const HashKey &key)
{
    TheKey() = key;
}

/*
 *----------------------------------------------------------------------
 *
 * InitKeyedStringTable --
 *
 *	Initialises table as a table of string keys (each entry holds its
 *	own copy, Tcl_GetHashKey gives it back) that are hashed with the
 *	process's key: by SipHash (KeyedHash), or where quick is true by
 *	QuickHash, which only a table may use whose texts have all been
 *	numbered by an interner that kept the quick hash (see ChainB).
 *
 *----------------------------------------------------------------------
 */

void
InitKeyedStringTable(
    Tcl_HashTable *table,
    bool quick)
{
    Tcl_InitCustomHashTable(table, TCL_CUSTOM_TYPE_KEYS,
	    quick ? &quickStringType : &keyedStringType);
}
