/*
 * fuzz_matcher.cpp --
 *
 *	"tagdelta getmatchingblocks" and "tagdelta getopcodes" on two lists.
 *
 *	The first input byte chooses how the lists are made:
 *
 *	  bit 0 clear (raw): the rest of the input is split at its first 0xFF
 *	      byte into the string forms of a and b (no 0xFF: b has the text
 *	      of a). Either may be no valid list, and then both commands must
 *	      fail; so must they when an element holds a raw NUL byte.
 *	      Bit 1 set passes one and the same object as a and b.
 *	  bit 0 set (generated): the next three bytes give the length of a,
 *	      the length of b and the alphabet, the rest drives a generator.
 *	      Lengths run past 200 and 300 and alphabets are small, so that b
 *	      has popular tokens. Bit 1 set makes b an edited copy of a
 *	      instead of an independent list; bit 2 set hands the lists over
 *	      by their string forms instead of as list objects.
 *
 *	The results must keep the invariants of a block list and of an
 *	opcode list, and the block list must be the one that a plain,
 *	quadratic rendering of the matching algorithm finds.
 */

#include "harness.h"
#include "plainmatch.h"

#include <algorithm>
#include <array>

using fuzz::Fail;
using fuzz::Quote;

namespace {

typedef plain::Seq Seq;
typedef plain::Block Block;

std::string
BlocksText(const std::vector<Block> &blocks)
{
    std::string s;
    for (const Block &b : blocks) {
	s += "{" + std::to_string(b[0]) + " " + std::to_string(b[1]) + " "
		+ std::to_string(b[2]) + "} ";
    }
    return s;
}

/*
 * Reads and checks a block list of a and b: blocks inside both lists, in
 * strictly ascending order in both, each a run of equal elements that
 * cannot grow towards its neighbours, no two consecutive blocks touching
 * in both lists, the sentinel last.
 */
std::vector<Block>
CheckBlocks(
    Tcl_Obj *result,
    const Seq &a,
    const Seq &b)
{
    const int lena = static_cast<int>(a.size());
    const int lenb = static_cast<int>(b.size());
    std::vector<Tcl_Obj *> items;
    if (!fuzz::ElementObjs(result, &items) || items.empty()) {
	Fail("block list %s is no list, or empty",
		Quote(fuzz::Text(result)).c_str());
    }
    std::vector<Block> blocks;
    for (Tcl_Obj *item : items) {
	std::vector<Tcl_Obj *> f;
	if (!fuzz::ElementObjs(item, &f) || f.size() != 3) {
	    Fail("block %s is not a list of three",
		    Quote(fuzz::Text(item)).c_str());
	}
	blocks.push_back({fuzz::IntElement(f[0], "block start in a"),
		fuzz::IntElement(f[1], "block start in b"),
		fuzz::IntElement(f[2], "block size")});
    }
    const std::string text = BlocksText(blocks);
    const Block &sentinel = blocks.back();
    if (sentinel[0] != lena || sentinel[1] != lenb || sentinel[2] != 0) {
	Fail("block list %s does not end in {%d %d 0}", text.c_str(), lena,
		lenb);
    }
    Block prev = {0, 0, 0};
    for (size_t n = 0; n < blocks.size(); ++n) {
	const Block &blk = blocks[n];
	const int i = blk[0], j = blk[1], k = blk[2];
	const bool isSentinel = (n + 1 == blocks.size());
	if (!isSentinel) {
	    if (k < 1 || i < 0 || j < 0 || i + k > lena || j + k > lenb) {
		Fail("block {%d %d %d} of %s lies outside lists of %d and %d",
			i, j, k, text.c_str(), lena, lenb);
	    }
	    for (int t = 0; t < k; ++t) {
		if (a[i + t] != b[j + t]) {
		    Fail("block {%d %d %d} of %s pairs %s with %s", i, j, k,
			    text.c_str(), Quote(a[i + t]).c_str(),
			    Quote(b[j + t]).c_str());
		}
	    }
	}
	const int pi = prev[0] + prev[2], pj = prev[1] + prev[2];
	if (pi > i || pj > j) {
	    Fail("blocks of %s overlap or are out of order at {%d %d %d}",
		    text.c_str(), i, j, k);
	}
	if (n > 0 && prev[2] > 0 && k > 0 && pi == i && pj == j) {
	    Fail("consecutive blocks of %s touch in both lists at {%d %d %d}",
		    text.c_str(), i, j, k);
	}
	/* A block ends where its range does or where the lists differ;
	 * its range reaches up to the next block (or the ends). */
	if (n > 0 && prev[2] > 0 && pi < i && pj < j && a[pi] == b[pj]) {
	    Fail("block {%d %d %d} of %s could take in %s at (%d, %d)",
		    prev[0], prev[1], prev[2], text.c_str(),
		    Quote(a[pi]).c_str(), pi, pj);
	}
	if (!isSentinel && i > pi && j > pj && a[i - 1] == b[j - 1]) {
	    Fail("block {%d %d %d} of %s could take in %s before it",
		    i, j, k, text.c_str(), Quote(a[i - 1]).c_str());
	}
	prev = blk;
    }
    return blocks;
}

/*
 * Checks an opcode list of a and b against their block list: the opcodes
 * cover both lists without gap or overlap, alternate between "equal" and
 * a change, carry the tag that their ranges call for, and the "equal"
 * ones are exactly the blocks.
 */
void
CheckOpcodes(
    Tcl_Obj *result,
    const Seq &a,
    const Seq &b,
    const std::vector<Block> &blocks)
{
    const int lena = static_cast<int>(a.size());
    const int lenb = static_cast<int>(b.size());
    const std::string whole = fuzz::Text(result);
    std::vector<Tcl_Obj *> items;
    if (!fuzz::ElementObjs(result, &items)) {
	Fail("opcode list %s is no list", Quote(whole).c_str());
    }
    if (items.empty() != (lena == 0 && lenb == 0)) {
	Fail("opcode list %s for lists of %d and %d elements",
		Quote(whole).c_str(), lena, lenb);
    }
    int i = 0, j = 0;
    int prevEqual = -1;
    size_t nextBlock = 0;
    for (Tcl_Obj *item : items) {
	const fuzz::Opcode o = fuzz::ReadOpcode(item, a.size(), b.size());
	const std::string &tag = o.tag;
	const int i1 = o.i1, i2 = o.i2, j1 = o.j1, j2 = o.j2;
	const std::string op = fuzz::Text(item);
	if (i1 != i || j1 != j) {
	    Fail("opcode {%s} of %s does not continue at (%d, %d)",
		    op.c_str(), Quote(whole).c_str(), i, j);
	}
	const bool da = i2 > i1, db = j2 > j1;
	const bool isEqual = (tag == "equal");
	if (isEqual) {
	    if (!da || i2 - i1 != j2 - j1) {
		Fail("opcode {%s}: unequal or empty ranges", op.c_str());
	    }
	    for (int t = 0; t < i2 - i1; ++t) {
		if (a[i1 + t] != b[j1 + t]) {
		    Fail("opcode {%s} pairs %s with %s", op.c_str(),
			    Quote(a[i1 + t]).c_str(),
			    Quote(b[j1 + t]).c_str());
		}
	    }
	    if (nextBlock + 1 >= blocks.size()
		    || blocks[nextBlock][0] != i1
		    || blocks[nextBlock][1] != j1
		    || blocks[nextBlock][2] != i2 - i1) {
		Fail("opcode {%s} is not block %zu of %s", op.c_str(),
			nextBlock, BlocksText(blocks).c_str());
	    }
	    ++nextBlock;
	} else if (tag == "replace" ? !(da && db)
		: tag == "delete" ? !(da && !db)
		: tag == "insert" ? !(!da && db)
		: true) {
	    Fail("opcode {%s}: tag does not fit its ranges", op.c_str());
	}
	if (prevEqual == static_cast<int>(isEqual)) {
	    Fail("opcodes of %s do not alternate at {%s}",
		    Quote(whole).c_str(), op.c_str());
	}
	prevEqual = isEqual;
	i = i2;
	j = j2;
    }
    if (i != lena || j != lenb) {
	Fail("opcodes of %s end at (%d, %d), not at (%d, %d)",
		Quote(whole).c_str(), i, j, lena, lenb);
    }
    if (nextBlock + 1 != blocks.size()) {
	Fail("opcodes of %s leave blocks of %s out", Quote(whole).c_str(),
		BlocksText(blocks).c_str());
    }
}

bool
HoldsNul(const Seq &s)
{
    for (const std::string &t : s) {
	if (t.find('\0') != std::string::npos) {
	    return true;
	}
    }
    return false;
}

/*
 * Runs both commands on a and b, with the elements of the lists as the
 * harness reads them (aSeq, bSeq), or expects both to fail.
 */
void
Exercise(
    Tcl_Obj *a,
    Tcl_Obj *b,
    bool valid,
    const Seq &aSeq,
    const Seq &bSeq)
{
    fuzz::Ref ra(a), rb(b);
    fuzz::Outcome blocks = fuzz::Tagdelta({fuzz::Bytes("getmatchingblocks"),
	    a, b});
    fuzz::Outcome opcodes = fuzz::Tagdelta({fuzz::Bytes("getopcodes"), a, b});
    if (!valid) {
	if (blocks.code != TCL_ERROR || opcodes.code != TCL_ERROR) {
	    Fail("lists %s and %s (not lists, or with a NUL byte) gave %s "
		    "and %s", Quote(fuzz::Text(a)).c_str(),
		    Quote(fuzz::Text(b)).c_str(),
		    Quote(fuzz::Text(blocks.result.get())).c_str(),
		    Quote(fuzz::Text(opcodes.result.get())).c_str());
	}
	return;
    }
    if (blocks.code != TCL_OK || opcodes.code != TCL_OK) {
	Fail("lists %s and %s failed: %s / %s", Quote(fuzz::Text(a)).c_str(),
		Quote(fuzz::Text(b)).c_str(),
		Quote(fuzz::Text(blocks.result.get())).c_str(),
		Quote(fuzz::Text(opcodes.result.get())).c_str());
    }
    std::vector<Block> found = CheckBlocks(blocks.result.get(), aSeq, bSeq);
    CheckOpcodes(opcodes.result.get(), aSeq, bSeq, found);

    std::vector<Block> expected = plain::Matcher(aSeq, bSeq).Blocks();
    if (found != expected) {
	Fail("lists %s and %s: blocks %s, the plain algorithm finds %s",
		Quote(fuzz::Text(a)).c_str(), Quote(fuzz::Text(b)).c_str(),
		BlocksText(found).c_str(), BlocksText(expected).c_str());
    }
}

/* Splitmix64: the generator of the generated lists. */
struct Random {
    uint64_t state;
    uint64_t
    Next()
    {
	uint64_t z = (state += 0x9e3779b97f4a7c15ull);
	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
	return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % n); }
};

/* 0..127 as such, 128..255 in steps of 8 up to 1016. */
int
Length(uint8_t byte)
{
    return byte < 128 ? byte : (byte - 128) * 8;
}

/*
 * Token texts of the generated lists: plain words, words that a list must
 * quote with braces or backslashes, the empty string, a tag. With the
 * alphabet byte's bit 4 set, the last one in use holds a raw NUL byte.
 */
const char *const kAlphabet[] = {
    "a", "b", "c d", "{", "}", "\\", "", "<p>", "x\n", "\"q\"", " ",
    "$v", "[c]", "\xc3\xa9", "b ", "{a b}"
};

Tcl_Obj *
MakeList(
    const Seq &seq,
    bool byString)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const std::string &t : seq) {
	Tcl_ListObjAppendElement(nullptr, list, fuzz::Bytes(t));
    }
    if (!byString) {
	return list;
    }
    Tcl_IncrRefCount(list);
    Tcl_Obj *text = fuzz::Bytes(fuzz::Text(list));
    Tcl_DecrRefCount(list);
    return text;
}

void
Generated(
    const uint8_t *data,
    size_t size)
{
    const uint8_t mode = data[0];
    const int lena = Length(size > 1 ? data[1] : 0);
    const int lenb = Length(size > 2 ? data[2] : 0);
    const uint8_t alpha = size > 3 ? data[3] : 0;
    const int k = 1 + (alpha & 15);
    Seq alphabet(kAlphabet, kAlphabet + k);
    if (alpha & 16) {
	alphabet.back() = std::string("n\0l", 3);
    }

    /* Bytes after the header pick tokens first; the generator goes on. */
    uint64_t seed = 1469598103934665603ull;
    for (size_t p = 0; p < size; ++p) {
	seed = (seed ^ data[p]) * 1099511628211ull;
    }
    Random rng{seed};
    size_t next = 4;
    auto pick = [&](int n) {
	return next < size ? data[next++] % n : rng.Below(n);
    };

    Seq a, b;
    for (int p = 0; p < lena; ++p) {
	a.push_back(alphabet[pick(k)]);
    }
    if (mode & 2) {
	/* b: a with a few runs deleted, inserted or replaced. */
	b = a;
	const int edits = 1 + pick(8);
	for (int e = 0; e < edits; ++e) {
	    const int at = pick(static_cast<int>(b.size()) + 1);
	    const int len = 1 + pick(lenb / 8 + 1);
	    const int kind = pick(3);
	    int del = kind != 1 ? std::min<int>(len, b.size() - at) : 0;
	    b.erase(b.begin() + at, b.begin() + at + del);
	    if (kind != 0) {
		Seq ins;
		for (int t = 0; t < len; ++t) {
		    ins.push_back(alphabet[pick(k)]);
		}
		b.insert(b.begin() + at, ins.begin(), ins.end());
	    }
	}
    } else {
	for (int p = 0; p < lenb; ++p) {
	    b.push_back(alphabet[pick(k)]);
	}
    }

    const bool byString = mode & 4;
    const bool valid = !HoldsNul(a) && !HoldsNul(b);
    Exercise(MakeList(a, byString), MakeList(b, byString), valid, a, b);
    Exercise(MakeList(b, byString), MakeList(a, byString), valid, b, a);
}

void
Raw(
    const uint8_t *data,
    size_t size)
{
    const std::string rest(reinterpret_cast<const char *>(data) + 1,
	    size - 1);
    const size_t cut = rest.find('\xff');
    const std::string atext = rest.substr(0, cut);
    const std::string btext =
	    (cut == std::string::npos) ? atext : rest.substr(cut + 1);

    /* The harness reads the lists from objects of its own, so that the
     * command gets to convert the ones it is given. */
    Seq aSeq, bSeq;
    bool aValid, bValid;
    {
	fuzz::Ref copy(fuzz::Bytes(atext));
	aValid = fuzz::Elements(copy.get(), &aSeq) && !HoldsNul(aSeq);
    }
    if (data[0] & 2) {
	Tcl_Obj *both = fuzz::Bytes(atext);
	Exercise(both, both, aValid, aSeq, aSeq);
	return;
    }
    {
	fuzz::Ref copy(fuzz::Bytes(btext));
	bValid = fuzz::Elements(copy.get(), &bSeq) && !HoldsNul(bSeq);
    }
    Exercise(fuzz::Bytes(atext), fuzz::Bytes(btext), aValid && bValid, aSeq,
	    bSeq);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    if (size == 0) {
	return 0;
    }
    if (data[0] & 1) {
	Generated(data, size);
    } else {
	Raw(data, size);
    }
    fuzz::CheckTclMemory(data, size);
    return 0;
}
