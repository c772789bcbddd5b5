/*
 * tagdelta.h --
 *
 *	The one internal header of the tagdelta extension: the per-interpreter
 *	state record and the operations that the command dispatches to.
 *	Nothing declared here is exported from the shared library; the only
 *	public symbol is Tagdelta_Init, defined in tagdelta.cpp.
 */

#ifndef TAGDELTA_H
#define TAGDELTA_H

#include <tcl.h>

#include <cstddef>
#include <memory>
#include <vector>

/*
 * Tcl 8.6 counts list elements and string lengths in int; Tcl 9 in
 * Tcl_Size. Everything below uses Tcl_Size so that a Tcl 9 build changes
 * only this block.
 */
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#endif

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
 */
typedef struct TokenText {
    const char *bytes;
    Tcl_Size length;
} TokenText;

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

/*
 * The working state of a matching-blocks run (search.h), held by the
 * workspace between runs so that its memory serves the next one.
 */
struct MatchRun;
struct MatchRunDeleter {
    void operator()(MatchRun *run) const;
};
size_t RunBytes(const MatchRun *run);

/*
 * Workspace --
 *
 *	The working memory of the operations of one interpreter: the tokens
 *	of the two texts or lists, the run over them, its blocks and edit
 *	operations, and the objects of a result being made. Every operation
 *	fills what it uses afresh. The memory is kept from one command to
 *	the next, up to a bound (tagdelta.cpp): given back to the system
 *	after each command, it would be zeroed and faulted in again, page by
 *	page, by the next one.
 */
typedef struct Workspace {
    std::vector<TokenText> a, b;
    std::unique_ptr<MatchRun, MatchRunDeleter> run;	/* Made on first use. */
    std::vector<Block> blocks;
    std::vector<Opcode> opcodes;
    std::vector<Tcl_Obj *> items;
} Workspace;

/* tagdelta.cpp: the one exported symbol, and the interpreter's workspace. */
extern "C" int Tagdelta_Init(Tcl_Interp *interp);
Workspace *GetWorkspace(Tcl_Interp *interp);
void TrimRun(Workspace *ws);

/* tokenizer.cpp */
void SplitTokens(const char *s, Tcl_Size length,
	std::vector<TokenText> *tokens);
int ToList(TagDeltaInfo *info, const char *s, Tcl_Size length);

/* listtext.cpp */
char *ListText(const std::vector<TokenText> &tokens, Tcl_Size *length);

/* matcher.cpp */
void ChainB(TagDeltaInfo *info, const char *text, Tcl_Size length,
	const MatchRun *run, char **spare);
void FindBlocks(TagDeltaInfo *info, Workspace *ws, const char *btext,
	Tcl_Size blength, char **spare);
void BlocksToOpcodes(const std::vector<Block> &blocks, int lena, int lenb,
	std::vector<Opcode> *opcodes);
int GetMatchingBlocks(TagDeltaInfo *info, Tcl_Obj *a, Tcl_Obj *b);
int GetOpcodes(TagDeltaInfo *info, Tcl_Obj *a, Tcl_Obj *b);
void ReleaseIndex(TagDeltaInfo *info);

/* markup.cpp */
int HtmlCompare(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2,
	int changesOnly);
void TaggedOutput(Tcl_DString *out, const std::vector<TokenText> &tokens,
	int start, int end, const char *starttag, const char *endtag);
int IsTag(const char *s, Tcl_Size length);

/* wellformed.cpp */
int HtmlMarkup(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2,
	int changesOnly);
int EmptyTrimmed(const char *s, Tcl_Size length);

#endif /* TAGDELTA_H */
