/*
 * tagdelta.h --
 *
 *	The internal header that every file of the tagdelta extension shares:
 *	the per-interpreter state record, the shared token types, a command's
 *	working memory and the operations that the command dispatches to (the
 *	matcher's own types are in search.h, the HTML half's in html/html.h,
 *	its elements in html/elements.def). Nothing declared here is
 *	exported from the shared library but the entry points, defined in
 *	tagdelta.cpp.
 */

#ifndef TAGDELTA_H
#define TAGDELTA_H

#include <tcl.h>

#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <vector>

/*
 * Tcl 8.6 and Tcl 9 compared. Tcl 8.6 counts list elements and string
 * lengths in int, Tcl 9 in Tcl_Size (a ptrdiff_t); everything below uses
 * Tcl_Size. Tcl 8.6's Tcl_Alloc takes an unsigned int and returns char *,
 * Tcl 9's takes a size_t and returns void *: AllocBytes hides both. The
 * rest of the sources build unchanged against either version's headers.
 */
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#endif

inline char *
AllocBytes(
    size_t n)
{
#if TCL_MAJOR_VERSION < 9
    return Tcl_Alloc(static_cast<unsigned int>(n));
#else
    return static_cast<char *>(Tcl_Alloc(n));
#endif
}

/*
 * The longest text and the longest list that the commands take or make.
 * A Tcl 8.6 value holds at most INT_MAX - 1 bytes (its length is an int,
 * its buffer one byte more), and a list at most the element slots that
 * fit in a block whose size is an unsigned int. A Tcl 9 value and list
 * can be far larger; there the limits are what this library can index:
 * the matcher numbers token positions in int, and the HTML reader keeps
 * byte offsets in 32 bits, so results stay below INT_MAX bytes, lists
 * below INT_MAX elements, and a compared text below 4 GB. Anything larger
 * is refused with an error before anything is written. A test build sets
 * lower limits, so that every refusal can be tried on small inputs.
 */
#ifndef TAGDELTA_MAX_BYTES
#define TAGDELTA_MAX_BYTES (INT_MAX - 1)
#endif
#ifndef TAGDELTA_MAX_ELEMENTS
#if TCL_MAJOR_VERSION < 9
#define TAGDELTA_MAX_ELEMENTS (1 + (Tcl_Size) \
	((UINT_MAX - 4 * sizeof(int) - sizeof(Tcl_Obj *)) / sizeof(Tcl_Obj *)))
#else
#define TAGDELTA_MAX_ELEMENTS (INT_MAX - 1)
#endif
#endif
#if TCL_MAJOR_VERSION < 9
const size_t kMaxTextBytes = TCL_SIZE_MAX;	/* Any value Tcl holds. */
#else
const size_t kMaxTextBytes = UINT32_MAX;
#endif
const size_t kMaxBytes = TAGDELTA_MAX_BYTES;
const size_t kMaxElements = TAGDELTA_MAX_ELEMENTS;

/*
 * The whitespace bytes of the token rule: tab, line feed, vertical tab,
 * form feed, carriage return and space, as unsigned values; no byte from
 * 0x80 up is whitespace.
 */
inline bool
IsWhitespaceByte(
    unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

/*
 * TagDeltaInfo --
 *
 *	One per interpreter that has loaded the library; the client data of
 *	its "tagdelta" command and the first argument of every operation. The
 *	order and the types of the fields are fixed.
 */
typedef struct TagDeltaInfo {
    Tcl_Interp *interp;		/* Interpreter whose result the operations
				 * set and read. Not owned. */
    Tcl_Obj *matches;		/* Block list under construction during a
				 * matching-blocks run. Holds no reference;
				 * never read outside such a run. */
    Tcl_HashTable *b2j;		/* Index of the second sequence: token text
				 * -> list of its positions (the entry is the
				 * only holder of the list). */
    Tcl_HashTable *popular;	/* Set of the token texts judged popular in
				 * the indexed sequence; values are null. */
    char *cached_b;		/* Copy of the string form of the sequence
				 * indexed last, or null before the first
				 * build. */
} TagDeltaInfo;

/*
 * TokenText --
 *
 *	The bytes of one token: a stretch of a compared text, or the string
 *	form of one list element. Not ended by a NUL.
 *
 *	A run keeps one for every token of both texts, so its size is most
 *	of a run's memory on texts dense with tokens. Where a length is an
 *	int (Tcl 8.6) it is packed into 12 bytes, aligned to 4: the pointer
 *	is read as a member only, never through its address (the compiler
 *	refuses that), and the processor reads it as fast.
 */
#if TCL_MAJOR_VERSION < 9 && defined(__GNUC__)
#define TOKEN_PACKING __attribute__((packed, aligned(4)))
#else
#define TOKEN_PACKING
#endif
typedef struct TOKEN_PACKING TokenText {
    const char *bytes;
    Tcl_Size length;
} TokenText;

/* The tokens of a text or the elements of a list, in order. */
typedef std::pmr::vector<TokenText> TokenList;

/*
 * A matching block (i, j, size), and an edit operation: tag and the
 * ranges [i1, i2) of a and [j1, j2) of b.
 */
typedef struct Block {
    int i, j, size;
} Block;

enum OpTag { OP_INSERT = 1, OP_DELETE = 2, OP_REPLACE = 3, OP_EQUAL = 4 };

typedef struct Opcode {
    OpTag tag;
    int i1, i2, j1, j2;
} Opcode;

/* Memory from Tcl_Alloc, freed with Tcl_Free when its holder goes. */
struct TclFree {
    void operator()(char *p) const { Tcl_Free(p); }
};
typedef std::unique_ptr<char, TclFree> TclText;

/* The working state of a matching-blocks run (search.h). */
struct MatchRun;

/*
 * Arena --
 *
 *	Memory handed out from large blocks and given back only as a whole,
 *	when the arena goes. No block is larger than kArenaBlock unless a
 *	single request is; workspace.cpp says why, and when blocks are
 *	mapped instead of taken from the heap.
 */
class Arena final : public std::pmr::memory_resource {
public:
    static constexpr size_t kArenaBlock = 31u << 20;

    Arena(size_t firstBlock, bool mapBlocks);
    ~Arena() override;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

private:
    struct Block {
	Block *previous;
	size_t mapped;		/* The size asked of a block mapped on its
				 * own; 0 for one from the heap. */
    };

    void *do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void *, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource &other)
	    const noexcept override
    {
	return this == &other;
    }

    Block *last = nullptr;	/* The newest block, which the others
				 * follow through previous. */
    char *next = nullptr;	/* Its first free byte. */
    char *end = nullptr;	/* Just past it. */
    size_t blockSize;		/* The size of the next block. */
    bool mapBlocks;		/* Whether large blocks are mapped. */
};

/*
 * Workspace --
 *
 *	The working memory of one command: the tokens of its two texts or
 *	lists, the run over them, the blocks and edit operations, and the
 *	objects of a result being made. It comes from one arena that goes
 *	back as a whole when the command ends, so an idle interpreter keeps
 *	none of it. The token lists of the two texts and the run's tables
 *	that grow as they fill take memory from tables instead, which serves
 *	again the buffers they outgrow, where an arena would keep every one,
 *	and takes back what a run has done with before the command ends. The
 *	policy is explained once, in workspace.cpp.
 */
struct Workspace {
    explicit Workspace(size_t sizeHint);
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    Arena arena;
    std::pmr::memory_resource *tables;
    TokenList a, b;
    std::pmr::vector<Block> blocks;
    std::pmr::vector<Opcode> opcodes;
    std::pmr::vector<Tcl_Obj *> items;
    MatchRun *run;		/* Made in the arena by FindBlocks. */
};

/*
 * Diff --
 *
 *	What the comparison of two texts found (DiffTexts, diff.cpp), for
 *	the writers of its result, compare (compare.cpp) and markup
 *	(html/markup.cpp), to read: nothing else of the run is theirs to
 *	see. The arrays live in the command's workspace.
 */
typedef struct Diff {
    const char *atext, *btext;	/* The old and the new text. */
    size_t alength, blength;	/* Their lengths in bytes. */
    const TokenList *a, *b;	/* Their tokens, stretches of the texts. */
    const int *anumbers;	/* The number of each token of a and b: */
    const int *bnumbers;	/* equal texts, equal numbers. */
    size_t numbers;		/* How many numbers there are. */
    const std::pmr::vector<Opcode> *opcodes;
				/* The edit operations that make b of a. */
} Diff;

/*
 * Output --
 *
 *	Where the text of a result goes: first only counted (dst null), so
 *	that a result too large is refused before anything is written, then
 *	written into a buffer of exactly that size (output.cpp).
 */
typedef struct Output {
    char *dst;			/* The buffer, or null to count only. */
    size_t length;		/* Bytes put so far. */
} Output;

inline void
Put(
    Output *out,
    const char *s,
    size_t n)
{
    if (out->dst != nullptr) {
	std::memcpy(out->dst + out->length, s, n);
    }
    out->length += n;
}

typedef void (WriteProc)(Output *out, const void *clientData);

/* tagdelta.cpp: the entry points. */
extern "C" {
int Tagdelta_Init(Tcl_Interp *interp);
int Tagdelta_SafeInit(Tcl_Interp *interp);
int Tagdelta_Unload(Tcl_Interp *interp, int flags);
int Tagdelta_SafeUnload(Tcl_Interp *interp, int flags);
}

/* tokenizer.cpp */
void SplitTokens(const char *s, Tcl_Size length, TokenList *tokens);

/* listtext.cpp */
TclText ListText(const TokenList &tokens, Tcl_Size *length);

/* workspace.cpp */
size_t WorkspaceHint(size_t tokens);

/* matcher.cpp */
void FindBlocks(TagDeltaInfo *info, Workspace *ws, TclText btext,
	Tcl_Size blength);
void FindUnitBlocks(Workspace *ws, const TokenList &a, const TokenList &b);
void FindUnitBlocksIn(Workspace *ws, int alo, int ahi, int blo, int bhi,
	std::pmr::vector<Block> *blocks);
void TokenNumbers(const Workspace *ws, const int **fa, const int **fb,
	size_t *count);
void BlocksToOpcodes(const std::pmr::vector<Block> &blocks, int lena,
	int lenb, std::pmr::vector<Opcode> *opcodes);

/* lists.cpp: the subcommands whose results are lists */
int ToList(TagDeltaInfo *info, const char *s, Tcl_Size length);
int GetMatchingBlocks(TagDeltaInfo *info, Tcl_Obj *a, Tcl_Obj *b);
int GetOpcodes(TagDeltaInfo *info, Tcl_Obj *a, Tcl_Obj *b);

/* recordindex.cpp */
void ChainB(TagDeltaInfo *info, const MatchRun *run, TclText text,
	Tcl_Size length, std::pmr::memory_resource *arena);
void DeleteIndex(TagDeltaInfo *info);

/* output.cpp */
int SetWrittenResult(Tcl_Interp *interp, WriteProc *write,
	const void *clientData, const char *tooLarge);

/* diff.cpp */
size_t TextsHint(Tcl_Obj *s1, Tcl_Obj *s2);
int DiffTexts(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2, Workspace *ws,
	Diff *diff);
int CheckText(Tcl_Interp *interp, Tcl_Obj *text, const char *name);
int CheckTokens(Tcl_Interp *interp, const TokenList &tokens,
	const char *name);

/* compare.cpp */
int HtmlCompare(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2,
	int changesOnly);
void TaggedOutput(Output *out, const TokenList &tokens, int start, int end,
	const char *starttag, const char *endtag);
int IsTag(const char *s, Tcl_Size length);
int EmptyTrimmed(const char *s, Tcl_Size length);

/* html/markup.cpp */
struct MarkupOptions {
    int changesOnly = 0;
    const char *classPrefix = nullptr;	/* Of the class names of the marks:
					 * PREFIX-ins, PREFIX-del. */
    Tcl_Size prefixLength = 0;
    int context = 5;		/* Words of context around each change of
				 * the changes-only summary. */
    int numberChanges = 0;	/* Each mark with data-tagdelta-change="N",
				 * N its change as stats counts them. */
    int oldSide = 0;		/* The old text marked, not the new one. */
};
int HtmlMarkup(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2,
	const MarkupOptions &options);

/* stats.cpp */
int HtmlStats(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2);

/* html/landmarks.cpp */
int HtmlLandmarks(TagDeltaInfo *info, Tcl_Obj *s);

/* html/textview.cpp */
struct TextViewOptions {
    const char *classPrefix = "tagdelta";	/* Of the marks' classes. */
    Tcl_Size prefixLength = 8;
    const char *marks[6] = {"[-", "-]", "{+", "+}", "{~", "~}"};
				/* Before and after the removed, the added
				 * and the words changed in form. */
    size_t markLengths[6] = {2, 2, 2, 2, 2, 2};
};
int HtmlTextView(TagDeltaInfo *info, Tcl_Obj *s,
	const TextViewOptions &options);

#endif /* TAGDELTA_H */
