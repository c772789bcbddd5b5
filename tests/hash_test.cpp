/*
 * hash_test.cpp --
 *
 *	The hashes of token texts (keyedhash.h) and what the interner and the
 *	keyed Tcl tables make of texts written to collide: SipHash against
 *	the published test vectors, a family of texts that share one quick
 *	hash under every key, and how that family spreads under the keyed
 *	hash, in the interner and in a keyed table, and the results on such
 *	texts, the same under every key.
 */

#include "keyedhash.h"
#include "search.h"
#include "testcheck.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const HashKey someKeys[] = {
    {0, 0},
    {0x0123456789abcdefull, 0xfedcba9876543210ull},
    {~0ull, 0x9e3779b97f4a7c15ull},
    {0x5851f42d4c957f2dull, 0x14057b7ef767814full},
};

/*
 * SipHash-2-4 with the key 00 01 .. 0f over the messages 00 01 .. of
 * lengths 0 to 15, from the reference vectors of SipHash's authors; the
 * last is the example of the paper's appendix.
 */
void
TestSipHashVectors()
{
    currentTest = "SipHash-2-4 test vectors";
    static const uint64_t expected[16] = {
	0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull,
	0x85676696d7fb7e2dull, 0xcf2794e0277187b7ull, 0x18765564cd99a68dull,
	0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull, 0x93f5f5799a932462ull,
	0x9e0082df0ba9e4b0ull, 0x7a5dbbc594ddb9f3ull, 0xf4b32f46226bada7ull,
	0x751e8fbc860ee5fbull, 0x14ea5627c0843d90ull, 0xf723ca908e7af2eeull,
	0xa129ca6149be45e5ull,
    };
    const HashKey key = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    char message[16];
    for (int k = 0; k < 16; ++k) {
	message[k] = static_cast<char>(k);
    }
    for (size_t n = 0; n < 16; ++n) {
	if (SipHash<2, 4>(key, message, n) != expected[n]) {
	    std::fprintf(stderr, "SipHash-2-4 of %zu bytes: %016llx\n", n,
		    static_cast<unsigned long long>(
		    SipHash<2, 4>(key, message, n)));
	    ++failures;
	}
    }
}

/*
 * TopBitFamily --
 *
 *	2^k texts of k + 1 words of eight bytes that share one QuickHash
 *	value whatever the key. A word goes into the quick hash's state by
 *	h = (h ^ w) * M, then h ^= h >> 29; with M odd, a flip of the top bit
 *	of w flips only the top bit of the product, and the xorshift makes
 *	that the flip of bits 63 and 34, whatever h was. Flipping those two
 *	bits of the next word cancels it. Text x flips the top bit of word j
 *	for every bit j of x and cancels each flip in word j + 1. The words
 *	are lowercase letters that stay letters when bit 34 (value 4 in the
 *	fifth byte) flips, with a capital as the eighth byte, which the top
 *	bit makes a byte of 0xC1 to 0xDA: no text is valid UTF-8, and none
 *	holds a character of a script that markup cuts into units.
 */
std::vector<std::string>
TopBitFamily(
    int k,
    unsigned seed)
{
    const char letters[] = "abcefghijklmnopqrstuvw";	/* c ^ 4 a letter. */
    std::mt19937 rng(seed);
    std::vector<std::string> base(k + 1);
    for (std::string &w : base) {
	for (int b = 0; b < 7; ++b) {
	    w += letters[rng() % (sizeof letters - 1)];
	}
	w += static_cast<char>('A' + rng() % 26);
    }
    std::vector<std::string> family;
    for (uint32_t x = 0; x < (1u << k); ++x) {
	std::string text;
	for (int j = 0; j <= k; ++j) {
	    std::string w = base[j];
	    const bool flip = j < k && ((x >> j) & 1);
	    const bool cancel = j > 0 && ((x >> (j - 1)) & 1);
	    if (flip != cancel) {
		w[7] = static_cast<char>(w[7] ^ 0x80);
	    }
	    if (cancel) {
		w[4] = static_cast<char>(w[4] ^ 4);
	    }
	    text += w;
	}
	family.push_back(text);
    }
    return family;
}

/* The family is what it claims: one quick hash under every key. */
void
TestFamilyCollides()
{
    currentTest = "the top-bit family under the quick hash";
    const std::vector<std::string> family = TopBitFamily(12, 1);
    CHECK(family.size() == 4096
	    && std::unordered_set<std::string>(family.begin(), family.end())
	    .size() == family.size());
    for (const HashKey &key : someKeys) {
	std::unordered_set<uint64_t> values;
	for (const std::string &t : family) {
	    values.insert(QuickHash(key, t.data(), t.size()));
	}
	CHECK(values.size() == 1);
    }
}

/*
 * Under the keyed hash the family spreads as random texts would: every
 * value distinct, and no slot of a table as large as the family gets
 * more than a few of them.
 */
void
TestFamilySpreads()
{
    currentTest = "the top-bit family under the keyed hash";
    const std::vector<std::string> family = TopBitFamily(12, 2);
    for (const HashKey &key : someKeys) {
	std::unordered_set<uint64_t> values;
	std::vector<int> perSlot(family.size(), 0);
	for (const std::string &t : family) {
	    const uint64_t h = KeyedHash(key, t.data(), t.size());
	    values.insert(h);
	    ++perSlot[h & (family.size() - 1)];
	}
	CHECK(values.size() == family.size());
	CHECK(*std::max_element(perSlot.begin(), perSlot.end()) <= 12);
    }
}

/* Token texts over the strings of texts. */
TokenList
TokensOf(
    const std::vector<std::string> &texts)
{
    TokenList tokens;
    for (const std::string &t : texts) {
	tokens.push_back({t.data(), static_cast<Tcl_Size>(t.size())});
    }
    return tokens;
}

/*
 * Numbers a and b with the interner and checks the numbers against a
 * map of the texts.
 *
 * Results:
 *	What the numbering ended with.
 */
InternOutcome
NumberAndCheck(
    const std::vector<std::string> &a,
    const std::vector<std::string> &b)
{
    InternTables tables(std::pmr::get_default_resource());
    IntList fa, fb, counts;
    TokenList texts;
    int tokensOfB;
    const InternOutcome outcome = NumberTokens(&tables, TokensOf(a),
	    TokensOf(b), &fa, &fb, &texts, &counts, &tokensOfB);
    std::unordered_map<std::string, int> numbers;
    std::vector<int> wantCounts;
    bool same = fb.size() == b.size() && fa.size() == a.size();
    for (size_t j = 0; same && j < b.size(); ++j) {
	auto it = numbers.emplace(b[j], static_cast<int>(numbers.size()));
	if (it.second) {
	    wantCounts.push_back(0);
	}
	++wantCounts[it.first->second];
	same = fb[j] == it.first->second;
    }
    same = same && tokensOfB == static_cast<int>(numbers.size());
    for (size_t i = 0; same && i < a.size(); ++i) {
	auto it = numbers.emplace(a[i], static_cast<int>(numbers.size()));
	same = fa[i] == it.first->second;
    }
    wantCounts.resize(numbers.size(), 0);
    same = same && texts.size() == numbers.size()
	    && std::vector<int>(counts.begin(), counts.end()) == wantCounts;
    for (size_t id = 0; same && id < texts.size(); ++id) {
	const std::string text(texts[id].bytes, texts[id].length);
	same = numbers.at(text) == static_cast<int>(id);
    }
    CHECK(same);
    return outcome;
}

/*
 * The interner on the family: the quick hash would put every text into
 * one probe cluster and the run would read a number of slots that grows
 * with the square of the tokens (about 8 million for these); the run
 * moves to the keyed hash early and its quick probes stay within a small
 * number of units a token. Mixtures of the family with plain words, in
 * which the move comes at other places (within a lookup or within a
 * growth of the table), number all texts rightly. Plain words alone keep
 * the quick hash.
 */
void
TestInternerOnFamily()
{
    currentTest = "the interner on the top-bit family";
    const HashKey saved = ProcessHashKey();
    const std::vector<std::string> family = TopBitFamily(12, 3);
    std::vector<std::string> reversed(family.rbegin(), family.rend());
    for (const HashKey &key : someKeys) {
	SetHashKey(key);
	const InternOutcome run = NumberAndCheck(reversed, family);
	CHECK(run.keyedHash);
	CHECK(run.quickWork < 20 * static_cast<long>(2 * family.size()));
    }
    SetHashKey(saved);

    std::mt19937 rng(4);
    std::vector<std::string> words;
    for (int k = 0; k < 30000; ++k) {
	words.push_back("w" + std::to_string(rng() % 20000)
		+ ((k % 7 == 0) ? "," : " "));
    }
    const InternOutcome plain = NumberAndCheck(words,
	    std::vector<std::string>(words.begin() + 9000, words.end()));
    CHECK(!plain.keyedHash);

    for (int round = 0; round < 12; ++round) {
	std::vector<std::string> a, b;
	const unsigned share = 1 + rng() % 50;	/* Family texts in 100. */
	size_t next = 0;
	for (int k = 0; k < 6000; ++k) {
	    std::vector<std::string> &side = (rng() % 2) ? a : b;
	    if (rng() % 100 < share && next < family.size()) {
		side.push_back(family[next++]);
	    } else {
		side.push_back(words[rng() % words.size()]);
	    }
	    if (rng() % 4 == 0 && !side.empty()) {
		side.push_back(side[rng() % side.size()]);
	    }
	}
	NumberAndCheck(a, b);
    }
}

/* The longest chain of a Tcl hash table. */
int
LongestChain(
    const Tcl_HashTable *table)
{
    int longest = 0;
    for (Tcl_Size k = 0; k < table->numBuckets; ++k) {
	int chain = 0;
	for (Tcl_HashEntry *h = table->buckets[k]; h != nullptr;
		h = h->nextPtr) {
	    ++chain;
	}
	longest = std::max(longest, chain);
    }
    return longest;
}

/*
 * A keyed table spreads the family over its buckets, and so does the
 * record's index of a list of the family, whose tables take the hash that
 * the run's interner ended with.
 */
void
TestKeyedTables(
    Tcl_Interp *interp)
{
    currentTest = "keyed tables of the top-bit family";
    const std::vector<std::string> family = TopBitFamily(12, 5);
    Tcl_HashTable table;
    InitKeyedStringTable(&table);
    for (const std::string &t : family) {
	int isNew;
	Tcl_CreateHashEntry(&table, t.c_str(), &isNew);
	CHECK(isNew);
    }
    CHECK(table.numEntries == static_cast<Tcl_Size>(family.size()));
    CHECK(LongestChain(&table) <= 16);
    for (const std::string &t : family) {
	CHECK(Tcl_FindHashEntry(&table, t.c_str()) != nullptr);
    }
    Tcl_DeleteHashTable(&table);

    std::string text;
    for (const std::string &t : family) {
	text += t + " ";
    }
    Tcl_SetVar2Ex(interp, "s", nullptr, Tcl_NewStringObj(text.data(),
	    static_cast<Tcl_Size>(text.size())), 0);
    CHECK(Tcl_Eval(interp, "tagdelta getmatchingblocks {} $s") == TCL_OK);
    Tcl_CmdInfo cmd;
    CHECK(Tcl_GetCommandInfo(interp, "tagdelta", &cmd));
    const TagDeltaInfo *record =
	    static_cast<const TagDeltaInfo *>(cmd.objClientData);
    CHECK(record->b2j->numEntries == static_cast<Tcl_Size>(family.size()));
    CHECK(LongestChain(record->b2j) <= 16);
}


/*
 * The results of compare, markup, getopcodes and getmatchingblocks on
 * each pair of texts, in a new interpreter loaded while the process's
 * hash key is key.
 */
std::vector<std::string>
ResultsUnderKey(
    const HashKey &key,
    const std::vector<std::string> &texts)
{
    SetHashKey(key);
    Tcl_Interp *interp = Tcl_CreateInterp();
    std::vector<std::string> out;
    CHECK(Tagdelta_Init(interp) == TCL_OK);
    for (size_t k = 0; k + 1 < texts.size(); ++k) {
	Tcl_SetVar2Ex(interp, "s1", nullptr, Tcl_NewStringObj(texts[k].data(),
		static_cast<Tcl_Size>(texts[k].size())), 0);
	Tcl_SetVar2Ex(interp, "s2", nullptr, Tcl_NewStringObj(
		texts[k + 1].data(), static_cast<Tcl_Size>(texts[k + 1].size())),
		0);
	for (const char *script : {"tagdelta compare $s1 $s2",
		"tagdelta markup $s1 $s2",
		"tagdelta getopcodes [tagdelta tolist $s1] [tagdelta tolist $s2]",
		"tagdelta getmatchingblocks $s2 $s1"}) {
	    CHECK(Tcl_Eval(interp, script) == TCL_OK);
	    Tcl_Size n;
	    const char *result = Tcl_GetStringFromObj(Tcl_GetObjResult(interp),
		    &n);
	    out.emplace_back(result, static_cast<size_t>(n));
	}
    }
    Tcl_DeleteInterp(interp);
    return out;
}

/*
 * The key changes no result on texts of the family and plain words, in
 * which the interner moves to the keyed hash at a place that depends on
 * the key (the plain words' probes do), or not at all.
 */
void
TestResultsWhateverTheKey()
{
    currentTest = "results on the family whatever the key";
    const std::vector<std::string> family = TopBitFamily(10, 6);
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int round = 0; round < 5; ++round) {
	std::string text;
	const unsigned share = 25 * round;	/* Family words in 100. */
	for (int k = 0; k < 1500; ++k) {
	    text += (rng() % 100 < share) ? family[rng() % family.size()]
		    : "w" + std::to_string(rng() % 700);
	    text += (rng() % 5 == 0) ? "<br> " : " ";
	}
	texts.push_back(text);
    }
    const HashKey saved = ProcessHashKey();
    const std::vector<std::string> first = ResultsUnderKey(someKeys[1], texts);
    for (const HashKey &key : {someKeys[0], someKeys[2], someKeys[3]}) {
	CHECK(ResultsUnderKey(key, texts) == first);
    }
    SetHashKey(saved);
}

} // namespace

int
main()
{
    /* The library's entry point sets up the stubs through which it
     * calls Tcl. */
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tagdelta_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "init failed: %s\n", Tcl_GetStringResult(interp));
	return 1;
    }
    TestSipHashVectors();
    TestFamilyCollides();
    TestFamilySpreads();
    TestInternerOnFamily();
    TestKeyedTables(interp);
    TestResultsWhateverTheKey();
    Tcl_DeleteInterp(interp);
    std::printf("%s\n", failures ? "FAILED" : "all hash checks passed");
    return failures ? 1 : 0;
}
