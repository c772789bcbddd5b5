/*
 * fuzz_tolist.cpp --
 *
 *	"tagdelta tolist" on arbitrary bytes (raw NUL bytes included, as the
 *	string object is made with its explicit length). The token list must
 *	join back to the input, and every token must have one of the two
 *	shapes that the tokenizer produces; together these rules leave only
 *	one way to cut a text, so any other cut is caught.
 */

#include "harness.h"

using fuzz::Fail;
using fuzz::Quote;

namespace {

void
CheckTokens(
    const std::string &input,
    const std::vector<std::string> &tokens)
{
    std::string joined;
    for (const std::string &t : tokens) {
	joined += t;
    }
    if (joined != input) {
	Fail("tokens join to %s, not to the input %s", Quote(joined).c_str(),
		Quote(input).c_str());
    }

    const size_t n = tokens.size();
    for (size_t k = 0; k < n; ++k) {
	const std::string &t = tokens[k];
	const bool last = (k + 1 == n);
	if (t.empty()) {
	    Fail("token %zu of %s is empty", k, Quote(input).c_str());
	}
	if (t[0] == '<') {
	    /* A tag: "<", bytes other than ">", then ">" (or the end). */
	    size_t close = t.find('>');
	    if (close != std::string::npos && close + 1 != t.size()) {
		Fail("tag token %zu %s holds '>' before its end", k,
			Quote(t).c_str());
	    }
	    if (close == std::string::npos && !last) {
		Fail("tag token %zu %s lacks its '>' but is not the last of "
			"%zu", k, Quote(t).c_str(), n);
	    }
	    continue;
	}
	/* A text token: no "<", whitespace only as its last byte. */
	if (t.find('<') != std::string::npos) {
	    Fail("text token %zu %s holds '<'", k, Quote(t).c_str());
	}
	for (size_t p = 0; p + 1 < t.size(); ++p) {
	    if (fuzz::IsWhitespace(static_cast<unsigned char>(t[p]))) {
		Fail("text token %zu %s holds whitespace before its last byte",
			k, Quote(t).c_str());
	    }
	}
	const bool endsInSpace =
		fuzz::IsWhitespace(static_cast<unsigned char>(t.back()));
	if (!endsInSpace && !last && tokens[k + 1][0] != '<') {
	    Fail("text token %zu %s without whitespace is followed by the "
		    "text token %s", k, Quote(t).c_str(),
		    Quote(tokens[k + 1]).c_str());
	}
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(
    const uint8_t *data,
    size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    {
	fuzz::Outcome o = fuzz::Tagdelta({fuzz::Bytes("tolist"),
		fuzz::Bytes(input)});
	if (o.code != TCL_OK) {
	    Fail("tolist failed with %s on %s",
		    Quote(fuzz::Text(o.result.get())).c_str(),
		    Quote(input).c_str());
	}
	std::vector<std::string> tokens;
	if (!fuzz::Elements(o.result.get(), &tokens)) {
	    Fail("the result of tolist is not a list: %s",
		    Quote(fuzz::Text(o.result.get())).c_str());
	}
	CheckTokens(input, tokens);
    }
    fuzz::CheckTclMemory(data, size);
    return 0;
}
