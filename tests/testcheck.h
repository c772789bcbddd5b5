/*
 * testcheck.h --
 *
 *	The check of the C++ tests: CHECK(cond) reports a condition that does
 *	not hold, with its file, line and the test under way, and counts it in
 *	failures, which the test's main returns as its status. Each test
 *	program includes it once, in its one source file.
 */

#ifndef TAGDELTA_TESTCHECK_H
#define TAGDELTA_TESTCHECK_H

#include <cstdio>

namespace {

int failures = 0;			/* Checks that failed so far. */
const char *currentTest = "";		/* The test under way, for reports. */

#define CHECK(cond) \
    do { \
	if (!(cond)) { \
	    std::fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, \
		    __LINE__, currentTest, #cond); \
	    ++failures; \
	} \
    } while (0)

} // namespace

#endif /* TAGDELTA_TESTCHECK_H */
