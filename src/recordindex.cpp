/*
 * recordindex.cpp --
 *
 *	The index of the second list that the record keeps between commands:
 *	b2j maps each token text of the list indexed last to the ascending
 *	list of its positions (a single position as a plain integer object),
 *	leaving out the popular tokens of a long list, which are collected in
 *	"popular"; cached_b is the string form of that list, by which the
 *	next run decides whether the index must be made again.
 *
 *	The index is the record's contract with its readers and is kept
 *	exact, but the search does not read it: every run numbers its tokens
 *	and builds its own tables (search.cpp). A run brings the index up to
 *	date at one place, from the counts and positions it has just
 *	collected (FindBlocks in matcher.cpp), and nowhere else writes it.
 */

#include "keyedhash.h"
#include "search.h"

#include <algorithm>
#include <string>

namespace {

/*
 * The first position that an index list holds, read without changing the
 * type of the list; 0 if it cannot be read (it then only goes first).
 */
int
FirstPosition(
    Tcl_Obj *list)
{
    static const Tcl_ObjType *const intType = Tcl_GetObjType("int");
    Tcl_Obj *first = list;
    if (list->typePtr != intType) {
	Tcl_Size n;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(nullptr, list, &n, &elems) != TCL_OK
		|| n == 0) {
	    return 0;
	}
	first = elems[0];
    }
    int position;
    if (Tcl_GetIntFromObj(nullptr, first, &position) != TCL_OK
	    || position < 0) {
	return 0;
    }
    return position;
}

/*
 * ReleaseIndex --
 *
 *	Releases the index lists held by the entries of info->b2j and
 *	deletes the entries, leaving the table empty.
 *
 *	The lists go in about the order ChainB made them, by their first
 *	position. Tcl keeps freed objects and memory blocks on last-in,
 *	first-out lists, so the next index built takes them back in address
 *	order; freed in the table's own order, they would come back
 *	scattered, and making the next index costs several times more.
 */
void
ReleaseIndex(
    TagDeltaInfo *info,
    std::pmr::memory_resource *arena)
{
    const size_t count = static_cast<size_t>(info->b2j->numEntries);
    std::pmr::vector<Tcl_HashEntry *> entries(arena);
    std::pmr::vector<int> firsts(arena);
    entries.reserve(count);
    firsts.reserve(count);
    int last = 0;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->b2j, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	const int first = FirstPosition(
		static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
	entries.push_back(h);
	firsts.push_back(first);
	last = std::max(last, first);
    }

    /* A counting sort into as many groups as entries, by first position
     * scaled to the groups: close enough to the order of making. */
    const size_t n = entries.size();
    std::pmr::vector<size_t> groupStart(n + 1, 0, arena);
    auto groupOf = [&](size_t k) {
	return static_cast<size_t>(static_cast<uint64_t>(firsts[k]) * n
		/ (static_cast<uint64_t>(last) + 1));
    };
    for (size_t k = 0; k < n; ++k) {
	++groupStart[groupOf(k) + 1];
    }
    for (size_t g = 0; g < n; ++g) {
	groupStart[g + 1] += groupStart[g];
    }
    std::pmr::vector<Tcl_HashEntry *> ordered(n, arena);
    for (size_t k = 0; k < n; ++k) {
	ordered[groupStart[groupOf(k)]++] = entries[k];
    }
    for (Tcl_HashEntry *h : ordered) {
	Tcl_DecrRefCount(static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
	Tcl_DeleteHashEntry(h);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ChainB --
 *
 *	Makes the record's index describe the list b of the run, whose
 *	string form is text (length bytes, in memory from Tcl_Alloc, which
 *	the index takes over). Nothing changes when text equals the text
 *	indexed last.
 *
 *	Popular: in a list of n >= 200 tokens, a token with floor(n/100) + 2
 *	or more occurrences. The run has counted the occurrences and
 *	collected the positions of every other token, so each entry is made
 *	once, with its whole list.
 *
 * Side effects:
 *	b2j, popular and cached_b of the record; text is kept as cached_b
 *	or freed.
 *
 *----------------------------------------------------------------------
 */

void
ChainB(
    TagDeltaInfo *info,
    const MatchRun *run,
    TclText text,
    Tcl_Size length,
    std::pmr::memory_resource *arena)
{
    /* By length and bytes: a text may hold a raw NUL byte. */
    if (info->cached_b != nullptr
	    && std::strlen(info->cached_b) == static_cast<size_t>(length)
	    && std::memcmp(info->cached_b, text.get(), length) == 0) {
	return;
    }
    /* No text is cached while the index is being made: should the build
     * be cut short, the next call builds it again. */
    if (info->cached_b != nullptr) {
	Tcl_Free(info->cached_b);
	info->cached_b = nullptr;
    }

    /* The tables hold the distinct texts of b, which the run's interner
     * has numbered: if it kept the quick hash to the end, its texts did
     * not collide under that hash beyond what its budget allows, and they
     * cost the tables no more (both hash with the same key); if it moved
     * to SipHash, so do the tables. (The keys are the very texts: the
     * commands refuse a token with a raw NUL byte, at which a key would
     * end.) */
    const bool quick = !run->keyedHash;
    Tcl_DeleteHashTable(info->popular);
    InitKeyedStringTable(info->popular, quick);
    ReleaseIndex(info, arena);
    Tcl_DeleteHashTable(info->b2j);
    InitKeyedStringTable(info->b2j, quick);

    std::pmr::vector<Tcl_Obj *> items(arena);
    std::pmr::string key(arena);	/* The token text, ended by a NUL. */
    for (int id = 0; id < run->tokensOfB; ++id) {
	key.assign(run->texts[id].bytes, run->texts[id].length);
	const int count = run->countInB[id];
	int isNew;
	if (count >= run->popularAt) {
	    Tcl_CreateHashEntry(info->popular, key.c_str(), &isNew);
	    continue;
	}
	const int *positions = run->positions.data() + run->posStart[id];
	Tcl_Obj *list;
	if (count == 1) {
	    list = Tcl_NewIntObj(positions[0]);
	} else {
	    items.resize(count);
	    for (int k = 0; k < count; ++k) {
		items[k] = Tcl_NewIntObj(positions[k]);
	    }
	    list = Tcl_NewListObj(count, items.data());
	}
	Tcl_SetHashValue(Tcl_CreateHashEntry(info->b2j, key.c_str(), &isNew),
		list);
    }
    info->cached_b = text.release();
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteIndex --
 *
 *	Frees the index, its two tables and the cached text, when the record
 *	goes. Allocates nothing and cannot fail: it runs in the command's
 *	delete procedure.
 *
 *----------------------------------------------------------------------
 */

void
DeleteIndex(
    TagDeltaInfo *info)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(info->b2j, &search);
	    h != nullptr; h = Tcl_NextHashEntry(&search)) {
	Tcl_DecrRefCount(static_cast<Tcl_Obj *>(Tcl_GetHashValue(h)));
    }
    Tcl_DeleteHashTable(info->b2j);
    Tcl_DeleteHashTable(info->popular);
    Tcl_Free(reinterpret_cast<char *>(info->b2j));
    Tcl_Free(reinterpret_cast<char *>(info->popular));
    if (info->cached_b != nullptr) {
	Tcl_Free(info->cached_b);
    }
}
