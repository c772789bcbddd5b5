/*
 * keynumbers.cpp --
 *
 *	The numbers of the units of markup's alignment by their keys: a
 *	word by its bytes, a tag by its key (TagKey, html/tagkey.cpp), so
 *	that "<tr class="odd">" and "<tr>" are one unit to the search. The
 *	interner numbers the units by their bytes, as in every run; then
 *	each distinct tag text is given its key, once, and the texts of one
 *	key share the number of the first of them. A page repeats most of
 *	its tags (every row's "<tr class="odd">"), so keys are made for a
 *	few thousand texts, not for every tag, and no list of keys stands
 *	beside the units.
 *
 *	The numbers keep the order the run relies on: a number for each
 *	distinct key in the order its first unit occurs, b before a, so that
 *	the numbers below tokensOfB are still those of the units of b.
 */

#include "readable.h"
#include "search.h"

/*
 *----------------------------------------------------------------------
 *
 * NumberByKeys --
 *
 *	Numbers the units of a run that the interner has numbered by their
 *	bytes by their keys instead, as described at the top of this file.
 *	The caller gives each unit of run->fa and run->fb its new number,
 *	as it reads them next.
 *
 * Results:
 *	True when two tag texts of the run have one key, with the new
 *	number of each old one in *renumbered; false, and no number
 *	changes, otherwise.
 *
 * Side effects:
 *	When true, run->texts (a text of each key: that of its first unit),
 *	countInB and tokensOfB are those of the new numbers.
 *
 *----------------------------------------------------------------------
 */

bool
NumberByKeys(
    MatchRun *run,
    IntList *renumbered)
{
    std::pmr::memory_resource *tables = run->texts.get_allocator().resource();
    const int ids = static_cast<int>(run->texts.size());

    /* The key of each distinct tag text, in the order of their numbers. */
    TokenList keys(tables);
    IntList tagIds(tables);
    keys.reserve(static_cast<size_t>(ids) / 4 + 16);
    tagIds.reserve(keys.capacity());
    const int ahead = 16;	/* Texts lie all over the two texts: their
				 * first bytes are fetched a few texts ahead. */
    for (int id = 0; id < ids; ++id) {
#if defined(__GNUC__)
	if (id + ahead < ids) {
	    __builtin_prefetch(run->texts[id + ahead].bytes);
	}
#endif
	const TokenText &text = run->texts[id];
	if (text.bytes[0] != '<') {
	    continue;
	}
	TokenText key = text;
	TagKey(text.bytes, static_cast<size_t>(text.length), run->arena, &key);
	keys.push_back(key);
	tagIds.push_back(id);
    }
    if (keys.empty()) {
	return false;
    }
    InternTables intern(tables);
    IntList none(tables), keyOf(tables), keyCount(tables);
    TokenList keyTexts(tables);
    int keysOfB;
    NumberTokens(&intern, TokenList(tables), keys, &none, &keyOf, &keyTexts,
	    &keyCount, &keysOfB);
    if (keyTexts.size() == keys.size()) {
	return false;		/* Every tag text a key of its own. */
    }

    /* The new number of each old one, no larger: the texts and counts
     * move down in place. */
    renumbered->assign(static_cast<size_t>(ids), 0);
    IntList firstOfKey(keyTexts.size(), -1, tables);
    TokenList &texts = run->texts;
    IntList &countInB = run->countInB;
    int next = 0, tokensOfB = 0;
    size_t tag = 0;
    for (int id = 0; id < ids; ++id) {
	if (tag < tagIds.size() && tagIds[tag] == id) {
	    int &first = firstOfKey[keyOf[tag++]];
	    if (first >= 0) {
		(*renumbered)[id] = first;
		countInB[first] += countInB[id];
		continue;
	    }
	    first = next;
	}
	(*renumbered)[id] = next;
	texts[next] = texts[id];
	countInB[next] = countInB[id];
	++next;
	if (id < run->tokensOfB) {
	    tokensOfB = next;
	}
    }
    texts.resize(next);
    countInB.resize(next);
    run->tokensOfB = tokensOfB;
    return true;
}
