/*
 * readable.h --
 *
 *	The alignment of "tagdelta markup" (readable.cpp, units.cpp): the
 *	texts cut into the units a reader tells apart, compared by what a
 *	reader sees, and the edit operations over those units.
 */

#ifndef TAGDELTA_READABLE_H
#define TAGDELTA_READABLE_H

#include "tagdelta.h"

/*
 * ReadableScan --
 *
 *	What the HTML scan of markup reads besides a text: the tokens of the
 *	token rule with their words cut into units (every byte of the text
 *	in exactly one, in order), and a number for each (equal keys,
 *	equal numbers; every whitespace byte token has the number
 *	whitespace, every no-break space token, one above, noBreakSpace).
 *	Made for one text at a time (ScanTokens), in memory that goes back
 *	as the next text's tokens replace it.
 */
struct ReadableScan {
    explicit ReadableScan(std::pmr::memory_resource *r)
	: tokens(r), numbers(r), whitespace(0), noBreakSpace(0) {}
    TokenList tokens;
    std::pmr::vector<int> numbers;
    int whitespace;
    int noBreakSpace;
};

/* units.cpp */
bool ClosesWord(unsigned char c);
bool InScriptWithoutSpaces(const char *p, const char *end);
int NoBreakSpaceLength(const unsigned char *p, const unsigned char *end);
void SplitUnits(const char *s, Tcl_Size length, TokenList *units);

/* html/tagkey.cpp: the one piece of the HTML half that the alignment
 * reads (keynumbers.cpp). */
bool TagKey(const char *tag, size_t length,
	std::pmr::memory_resource *arena, TokenText *key);

/* readable.cpp */
void AlignUnits(Workspace *ws);
size_t MarkedWords(const TokenList &a, const TokenList &b, const Opcode *ops,
	size_t count);
void ScanTokens(const Diff &diff, bool second, ReadableScan *scan);

/* swaps.cpp */
void RepairSwaps(Workspace *ws);

/* diff.cpp */
int DiffReadable(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2, Workspace *ws,
	Diff *diff);

/* lists.cpp */
int Alignment(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2);

#endif /* TAGDELTA_READABLE_H */
