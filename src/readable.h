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
 *	What the HTML scan of markup reads besides the texts: the tokens of
 *	the token rule with their words cut into units (every byte of a text
 *	in exactly one, in order), and a number for each (equal visible
 *	bytes, equal numbers; every whitespace token has the number
 *	numbers - 1).
 */
struct ReadableScan {
    explicit ReadableScan(std::pmr::memory_resource *r)
	: a(r), b(r), na(r), nb(r), numbers(0) {}
    TokenList a, b;
    std::pmr::vector<int> na, nb;
    size_t numbers;
};

/* units.cpp */
bool ClosesWord(unsigned char c);
void SplitUnits(const char *s, Tcl_Size length, TokenList *scan,
	TokenList *units);

/* readable.cpp */
int AlignTexts(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2, Workspace *ws,
	ReadableScan *scan);
int Alignment(TagDeltaInfo *info, Tcl_Obj *s1, Tcl_Obj *s2);

#endif /* TAGDELTA_READABLE_H */
