/*
 * stats.cpp --
 *
 *	"tagdelta stats": how much changed between two texts, counted over
 *	the marks that "tagdelta markup" writes, without writing them. The
 *	operations come from DiffReadable, the alignment that markup itself
 *	writes, and which of them get which marks from markup's own plan
 *	(ListMarkedOperations), so the counts follow markup whatever it
 *	becomes: a del that markup leaves out holds no words, and an image
 *	added, removed or replaced is a change.
 *
 *	A word is counted where markup would mark it: a run of bytes other
 *	than whitespace (a no-break space is whitespace) in the text a browser shows as running text (not in
 *	tags, comments, scripts, styles, titles and the like, nor inside
 *	select, svg, math or template), as the
 *	HTML scan (html/lexer.cpp) cuts the texts. Inline tags do not end a
 *	word ("<b>un</b>done" is one), block tags and line breaks do.
 */

#include "html.h"
#include "readable.h"

#include <algorithm>

namespace {

/* What the counts are: words in ins and in del marks, and the edit
 * operations that get a mark. */
struct ChangeCounts {
    Tcl_WideInt added = 0;
    Tcl_WideInt removed = 0;
    Tcl_WideInt changes = 0;
    Tcl_WideInt form = 0;	/* Words changed in form only (form.cpp). */
};

/*
 *----------------------------------------------------------------------
 *
 * CountWords --
 *
 *	Counts the words that start in bytes [from, to) of a text cut into
 *	units: runs of bytes other than whitespace in its shown text, which
 *	tags of inline elements (other than br), comments and raw text do
 *	not cut, as the words of a del run on across them. In old words
 *	(inOld), a "<" that ends a piece of text ends its word too: markup
 *	writes a space after it in a del, so that it starts no tag. *cursor
 *	is the first unit to look at; the ranges of one text come in
 *	ascending order, so each unit is passed over about once.
 *
 * Results:
 *	The number of words.
 *
 * Side effects:
 *	*cursor moves to the last unit that starts at or before to.
 *
 *----------------------------------------------------------------------
 */

Tcl_WideInt
CountWords(
    const char *text,
    const UnitList &units,
    uint32_t from,
    uint32_t to,
    size_t *cursor,
    bool inOld = false)
{
    Tcl_WideInt words = 0;
    bool inWord = false;
    size_t k = *cursor;
    while (k + 1 < units.size() && units[k + 1].start <= from) {
	++k;
    }
    for (; k + 1 < units.size() && units[k].start < to; ++k) {
	const HtmlUnit &u = units[k];
	if (u.kind == UNIT_TEXT) {
	    if (u.flags & UF_EXCLUDED) {
		inWord = false;
		continue;
	    }
	    const uint32_t e = std::min(to, units[k + 1].start);
	    const unsigned char *bytes
		    = reinterpret_cast<const unsigned char *>(text);
	    for (uint32_t p = std::max(from, u.start); p < e; ++p) {
		/* A no-break space parts words as whitespace does. */
		const int nbsp = (bytes[p] == '&' || bytes[p] == 0xC2)
			? NoBreakSpaceLength(bytes + p, bytes + e) : 0;
		if (nbsp > 0) {
		    p += nbsp - 1;
		    inWord = false;
		    continue;
		}
		const bool space = IsWhitespaceByte(bytes[p]);
		words += (!space && !inWord);
		inWord = !space;
	    }
	    if (inOld && e > u.start && text[e - 1] == '<') {
		inWord = false;
	    }
	} else if ((u.kind == UNIT_START || u.kind == UNIT_ENDTAG)
		&& (!(ElementFlags(u.name) & EF_INLINE) || u.name == EL_BR)) {
	    inWord = false;
	}
    }
    *cursor = (k > 0) ? k - 1 : 0;
    return words;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * HtmlStats --
 *
 *	Compares the old text s1 with the new text s2 as HtmlMarkup does
 *	and counts what its full result's marks would hold.
 *
 * Results:
 *	TCL_OK with the dictionary {added N removed N changes N form N} as
 *	the interpreter result: the words of the new text in the ins marks,
 *	the words of the old text in the del marks, the edit operations that
 *	markup marks, with words or without (an image; a change of tags or
 *	whitespace alone has no mark), and the words that markup marks as
 *	changed in form.
 *	TCL_ERROR as for DiffReadable.
 *
 *----------------------------------------------------------------------
 */

int
HtmlStats(
    TagDeltaInfo *info,
    Tcl_Obj *s1,
    Tcl_Obj *s2)
{
    Workspace workspace(TextsHint(s1, s2));
    Diff diff;
    if (DiffReadable(info, s1, s2, &workspace, &diff) != TCL_OK) {
	return TCL_ERROR;
    }
    UnitList aunits(&workspace.arena), bunits(&workspace.arena);
    std::pmr::vector<uint8_t> blockPlaces(&workspace.arena);
    std::pmr::vector<uint32_t> embeds(&workspace.arena);
    const DelFallback fallback = ScanTexts(diff, &workspace.opcodes,
	    &embeds, &workspace.arena,
	    workspace.tables, &aunits, &bunits,
	    MayWriteBlocks(diff, 0) ? &blockPlaces : nullptr);
    const char *atext = diff.atext, *btext = diff.btext;
    const size_t alength = diff.alength, blength = diff.blength;

    ChangeCounts counts;
    std::pmr::vector<FormChange> forms(&workspace.arena);
    FindFormChanges(diff, aunits, bunits, embeds, &forms, nullptr);
    size_t fcursor = 0;
    for (const FormChange &f : forms) {
	counts.form += CountWords(btext, bunits, f.open, f.close, &fcursor);
    }

    /* The words of an operation are counted where markup writes its
     * marks: a del left out holds none. */
    std::pmr::vector<uint8_t> marked(&workspace.arena);
    ListMarkedOperations(diff, aunits, bunits, fallback, &blockPlaces, forms,
	    &marked);
    size_t acursor = 0, bcursor = 0;
    for (size_t n = 0; n < diff.opcodes->size(); ++n) {
	const Opcode &op = (*diff.opcodes)[n];
	if (marked[n] & MARKED_DEL) {
	    counts.removed += CountWords(atext, aunits,
		    TokenOffset(*diff.a, atext, alength, op.i1),
		    TokenOffset(*diff.a, atext, alength, op.i2), &acursor,
		    true);
	}
	if (marked[n] & MARKED_INS) {
	    counts.added += CountWords(btext, bunits,
		    TokenOffset(*diff.b, btext, blength, op.j1),
		    TokenOffset(*diff.b, btext, blength, op.j2), &bcursor);
	}
	counts.changes += marked[n] != 0;
    }

    Tcl_Obj *pairs[] = {
	Tcl_NewStringObj("added", -1), Tcl_NewWideIntObj(counts.added),
	Tcl_NewStringObj("removed", -1), Tcl_NewWideIntObj(counts.removed),
	Tcl_NewStringObj("changes", -1), Tcl_NewWideIntObj(counts.changes),
	Tcl_NewStringObj("form", -1), Tcl_NewWideIntObj(counts.form)
    };
    Tcl_SetObjResult(info->interp, Tcl_NewListObj(8, pairs));
    return TCL_OK;
}
