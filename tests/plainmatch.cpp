/*
 * plainmatch.cpp --
 *
 *	The plain matcher of plainmatch.h.
 */

#include "plainmatch.h"

namespace plain {

/*
 * Popular: in a b of n >= 200, a token met again when its entry already
 * holds m positions with 100 * m > n; its entry goes, and a later one that
 * starts again goes at the end.
 */
Matcher::Matcher(
    const Seq &a,
    const Seq &b)
    : a_(a), b_(b)
{
    const int n = static_cast<int>(b_.size());
    for (int i = 0; i < n; ++i) {
	auto it = b2j_.find(b_[i]);
	if (it == b2j_.end()) {
	    b2j_[b_[i]].push_back(i);
	    continue;
	}
	const long m = static_cast<long>(it->second.size());
	if (n >= 200 && 100 * m > n) {
	    popular_.insert(b_[i]);
	    b2j_.erase(it);
	} else {
	    it->second.push_back(i);
	}
    }
    for (const std::string &t : popular_) {
	b2j_.erase(t);
    }
}

Block
Matcher::Longest(
    int alo,
    int ahi,
    int blo,
    int bhi)
{
    int besti = alo, bestj = blo, bestsize = 0;
    j2len_.assign(b_.size() + 1, 0);
    newj2len_.assign(b_.size() + 1, 0);
    set_.clear();
    newSet_.clear();
    for (int i = alo; i < ahi; ++i) {
	for (int j : newSet_) {
	    newj2len_[j] = 0;
	}
	newSet_.clear();
	auto it = b2j_.find(a_[i]);
	if (it != b2j_.end()) {
	    for (int j : it->second) {
		if (j < blo) {
		    continue;
		}
		if (j >= bhi) {
		    break;
		}
		int k = (j > 0 ? j2len_[j - 1] : 0) + 1;
		newj2len_[j] = k;
		newSet_.push_back(j);
		if (k > bestsize) {
		    besti = i - k + 1;
		    bestj = j - k + 1;
		    bestsize = k;
		}
	    }
	}
	j2len_.swap(newj2len_);
	set_.swap(newSet_);
    }
    while (besti > alo && bestj > blo && a_[besti - 1] == b_[bestj - 1]) {
	--besti;
	--bestj;
	++bestsize;
    }
    while (besti + bestsize < ahi && bestj + bestsize < bhi
	    && a_[besti + bestsize] == b_[bestj + bestsize]) {
	++bestsize;
    }
    return {besti, bestj, bestsize};
}

void
Matcher::Helper(
    int alo,
    int ahi,
    int blo,
    int bhi,
    std::vector<Block> *out)
{
    const Block r = Longest(alo, ahi, blo, bhi);
    const int i = r[0], j = r[1], k = r[2];
    if (k == 0) {
	return;
    }
    if (alo < i && blo < j) {
	Helper(alo, i, blo, j, out);
    }
    out->push_back(r);
    if (i + k < ahi && j + k < bhi) {
	Helper(i + k, ahi, j + k, bhi, out);
    }
}

std::vector<Block>
Matcher::Blocks()
{
    std::vector<Block> blocks;
    const int lena = static_cast<int>(a_.size());
    const int lenb = static_cast<int>(b_.size());
    Helper(0, lena, 0, lenb, &blocks);
    blocks.push_back({lena, lenb, 0});
    return blocks;
}

} // namespace plain
