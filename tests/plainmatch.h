/*
 * plainmatch.h --
 *
 *	The matcher done the plain way, with the C++ library's containers and
 *	nothing of the extension: the index of b without its popular tokens,
 *	a longest-run search that visits every position in b of every token
 *	of a in the range and carries run lengths from one element of a to
 *	the next, the extension of the run over adjacent equal tokens, and
 *	recursion on both sides of each run. The record test and the fuzz
 *	targets hold the extension's index, search and blocks to it.
 */

#ifndef TAGDELTA_PLAINMATCH_H
#define TAGDELTA_PLAINMATCH_H

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace plain {

typedef std::vector<std::string> Seq;
typedef std::array<int, 3> Block;

class Matcher {
public:
    /* Indexes b; both lists must outlive the matcher. */
    Matcher(const Seq &a, const Seq &b);

    /* The index: each token of b that is not popular, with its positions
     * in ascending order; and the popular tokens. */
    const std::map<std::string, std::vector<int>> &b2j() const { return b2j_; }
    const std::set<std::string> &popular() const { return popular_; }

    /* The longest matching run of [alo, ahi) in a and [blo, bhi) in b, as
     * (i, j, size); size 0 at (alo, blo) if none. */
    Block Longest(int alo, int ahi, int blo, int bhi);

    /* The matching blocks, closed by the sentinel (len a, len b, 0). */
    std::vector<Block> Blocks();

private:
    void Helper(int alo, int ahi, int blo, int bhi, std::vector<Block> *out);

    const Seq &a_, &b_;
    std::map<std::string, std::vector<int>> b2j_;
    std::set<std::string> popular_;
    /* Run lengths ending at the previous and the current element of a, by
     * position in b; zero where no run ends. */
    std::vector<int> j2len_, newj2len_, set_, newSet_;
};

} // namespace plain

#endif /* TAGDELTA_PLAINMATCH_H */
