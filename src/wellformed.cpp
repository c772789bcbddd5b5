/*
 * wellformed.cpp --
 *
 *	The marked-up comparison for a browser: "tagdelta markup". Work in
 *	progress: for now it gives the plain comparison.
 */

#include "tagdelta.h"

int
HtmlMarkup(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2,
    int changesOnly)
{
    return HtmlCompare(info, s1, s2, changesOnly);
}
