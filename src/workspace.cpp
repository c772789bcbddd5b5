/*
 * workspace.cpp --
 *
 *	The working memory of one command: an arena of a few large blocks,
 *	given back as a whole when the command ends, and the memory of the
 *	run's tables that grow as they fill.
 *
 *	Where the memory comes from is chosen for what the next command
 *	costs. glibc keeps what a command frees for the next one as long as
 *	it is less than about twice its mapping threshold (which rises to
 *	31 MB after the first large block): then the next command's pages
 *	are already there. A run that needs more than that (texts of several
 *	MB) cannot have its memory kept, and every page of it is faulted in
 *	afresh by each command. Such a run maps its large blocks itself, in
 *	huge pages where the system grants them, which takes a few hundred
 *	faults where small pages take tens of thousands, and leaves to the
 *	heap only what it can keep.
 *
 *	This is the one place that says so; the rest of the library sees
 *	only an Arena and a memory resource for the tables. Blocks below
 *	kArenaBlock come from the heap on every system. Mapping is used
 *	where the system has anonymous mappings (mmap with MAP_ANONYMOUS);
 *	elsewhere every run takes all its memory from the heap, which is
 *	only slower for runs of several MB.
 */

#include "search.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif
#if defined(MAP_ANONYMOUS)
#define TAGDELTA_MAPS_PAGES 1
#else
#define TAGDELTA_MAPS_PAGES 0
#endif

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr size_t kHugePage = 2u << 20;
constexpr bool kMapsPages = TAGDELTA_MAPS_PAGES;

/* The largest working memory that the heap keeps for the next command
 * (twice glibc's highest mapping threshold, less some room), and the
 * size from which a larger run maps a request on its own. A test build
 * lowers both, so that small runs take the mapped way. */
#ifndef TAGDELTA_HEAP_KEEPS
#define TAGDELTA_HEAP_KEEPS (56u << 20)
#endif
#ifndef TAGDELTA_MAP_FROM
#define TAGDELTA_MAP_FROM (4u << 20)
#endif
constexpr size_t kHeapKeeps = TAGDELTA_HEAP_KEEPS;
constexpr size_t kMapFrom = TAGDELTA_MAP_FROM;

/* at rounded up to a multiple of alignment, a power of 2. */
inline uintptr_t
AlignUp(
    uintptr_t at,
    size_t alignment)
{
    return (at + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

/* size rounded up to whole huge pages. */
inline size_t
MappedLength(
    size_t size)
{
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

/*
 *----------------------------------------------------------------------
 *
 * MapLarge, UnmapLarge --
 *
 *	Memory of MappedLength(size) bytes, mapped on its own and aligned to
 *	huge pages, and its release. Where the system has no anonymous
 *	mappings they are never called (kMapsPages), and fall back to the
 *	heap.
 *
 * Results:
 *	The memory; throws bad_alloc when there is none.
 *
 *----------------------------------------------------------------------
 */

#if TAGDELTA_MAPS_PAGES
void *
MapLarge(
    size_t size)
{
    const size_t length = MappedLength(size);
    if (length < size || length + kHugePage < length) {
	throw std::bad_alloc();
    }
    void *p = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
	    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
	throw std::bad_alloc();
    }
    /* Trim the mapping to an aligned range, so that it consists of whole
     * huge pages. */
    const uintptr_t base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t at = AlignUp(base, kHugePage);
    if (at > base) {
	munmap(p, at - base);
    }
    /* at < base + kHugePage: the tail past the range is never empty. */
    munmap(reinterpret_cast<void *>(at + length), base + kHugePage - at);
#ifdef MADV_HUGEPAGE
    /* Advice only: without huge pages the mapping works as well. */
    (void) madvise(reinterpret_cast<void *>(at), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void *>(at);
}

void
UnmapLarge(
    void *p,
    size_t size)
{
    munmap(p, MappedLength(size));
}
#else
void *
MapLarge(
    size_t size)
{
    const size_t length = MappedLength(size);
    if (length < size) {
	throw std::bad_alloc();
    }
    return ::operator new(length);
}

void
UnmapLarge(
    void *p,
    size_t)
{
    ::operator delete(p);
}
#endif

/*
 * MappedTables --
 *
 *	The memory resource of a large run's growing tables: requests of
 *	kMapFrom bytes or more mapped on their own, smaller ones from the
 *	heap.
 */

class MappedTables final : public std::pmr::memory_resource {
    void *do_allocate(size_t bytes, size_t) override
    {
	return (bytes < kMapFrom) ? ::operator new(bytes) : MapLarge(bytes);
    }
    void do_deallocate(void *p, size_t bytes, size_t) override
    {
	if (bytes < kMapFrom) {
	    ::operator delete(p);
	} else {
	    UnmapLarge(p, bytes);
	}
    }
    bool do_is_equal(const std::pmr::memory_resource &other)
	    const noexcept override
    {
	return this == &other;
    }
};

MappedTables mappedTables;

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * Arena --
 *
 *	An arena whose first block is firstBlock bytes (but at most
 *	kArenaBlock); more follow, each twice the last. The blocks come from
 *	the heap, or, with mapBlocks, those of kMapFrom bytes or more are
 *	mapped on their own.
 *
 *----------------------------------------------------------------------
 */

Arena::Arena(
    size_t firstBlock,
    bool mapBlocks)
    : blockSize(std::min(std::max(firstBlock, sizeof(Block)), kArenaBlock)),
      mapBlocks(mapBlocks)
{
}

Arena::~Arena()
{
    while (last != nullptr) {
	Block *block = last;
	last = block->previous;
	if (block->mapped != 0) {
	    UnmapLarge(block, block->mapped);
	} else {
	    ::operator delete(block);
	}
    }
}

void *
Arena::do_allocate(
    size_t bytes,
    size_t alignment)
{
    uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(next), alignment);
    const uintptr_t limit = reinterpret_cast<uintptr_t>(end);
    if (last == nullptr || at > limit || limit - at < bytes) {
	/* A new block: the next size, or larger for one large request. The
	 * room left in the old one stays unused (and, untouched, costs no
	 * memory). */
	const size_t header = AlignUp(sizeof(Block), alignof(std::max_align_t));
	const size_t need = header + bytes + alignment;
	if (need < bytes) {
	    throw std::bad_alloc();
	}
	size_t size = std::max(blockSize, need);
	Block *block;
	size_t mapped = 0;
	if (mapBlocks && size >= kMapFrom) {
	    block = static_cast<Block *>(MapLarge(size));
	    mapped = size;
	    size = MappedLength(size);
	} else {
	    block = static_cast<Block *>(::operator new(size));
	}
	block->previous = last;
	block->mapped = mapped;
	last = block;
	next = reinterpret_cast<char *>(block) + header;
	end = reinterpret_cast<char *>(block) + size;
	blockSize = std::min(2 * blockSize, kArenaBlock);
	at = AlignUp(reinterpret_cast<uintptr_t>(next), alignment);
    }
    next = reinterpret_cast<char *>(at + bytes);
    return reinterpret_cast<void *>(at);
}

/*
 *----------------------------------------------------------------------
 *
 * Workspace, ~Workspace --
 *
 *	A command's working memory, for a run that takes about sizeHint
 *	bytes (WorkspaceHint): an arena and the lists that live in it, and
 *	the memory of the token lists and the run's growing tables. A run larger than what the
 *	heap keeps maps its large blocks and tables on its own, where the
 *	system can.
 *
 *----------------------------------------------------------------------
 */

Workspace::Workspace(
    size_t sizeHint)
    : arena(sizeHint, kMapsPages && sizeHint > kHeapKeeps),
      tables(kMapsPages && sizeHint > kHeapKeeps ? &mappedTables
	      : std::pmr::new_delete_resource()),
      a(tables), b(tables), blocks(&arena), opcodes(&arena), items(&arena),
      run(nullptr)
{
}

Workspace::~Workspace()
{
    if (run != nullptr) {
	run->~MatchRun();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkspaceHint --
 *
 *	The working memory that a run over texts or lists of about the
 *	given number of tokens or elements in all takes (measured).
 *
 *----------------------------------------------------------------------
 */

size_t
WorkspaceHint(
    size_t tokens)
{
    const size_t most = SIZE_MAX / 2;
    return (tokens < (most - 65536) / 128) ? 65536 + 128 * tokens : most;
}
