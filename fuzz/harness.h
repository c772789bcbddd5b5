/*
 * harness.h --
 *
 *	What the fuzz targets share: one interpreter with the tagdelta
 *	command, calling the command with Tcl_Obj words, reading lists back
 *	as byte strings, reporting a broken invariant, and the check that a
 *	run hands back all the Tcl memory it took.
 */

#ifndef TAGDELTA_FUZZ_HARNESS_H
#define TAGDELTA_FUZZ_HARNESS_H

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

/* The interpreter, created with the command registered on first use. */
Tcl_Interp *Interp();

/* Prints "invariant violated: ..." and the message to stderr, then aborts. */
[[noreturn]] void Fail(const char *format, ...)
	__attribute__((format(printf, 1, 2)));

/* A byte string quoted as a C string literal, cut after limit bytes. */
std::string Quote(const std::string &bytes, size_t limit = 200);

/*
 * Holds one reference to a Tcl object for the life of a scope.
 */
class Ref {
public:
    explicit Ref(Tcl_Obj *obj = nullptr) : obj_(obj) {
	if (obj_ != nullptr) {
	    Tcl_IncrRefCount(obj_);
	}
    }
    ~Ref() {
	if (obj_ != nullptr) {
	    Tcl_DecrRefCount(obj_);
	}
    }
    Ref(Ref &&other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Tcl_Obj *get() const { return obj_; }
private:
    Tcl_Obj *obj_;
};

/* A new string object holding exactly these bytes (NUL bytes included). */
Tcl_Obj *Bytes(const std::string &bytes);

/* The string form of an object, with its exact length. */
std::string Text(Tcl_Obj *obj);

/*
 * The outcome of one command: its status and its result, which the
 * outcome holds a reference to.
 */
struct Outcome {
    int code;
    Ref result;
};

/*
 * Runs "tagdelta word...", the words given as objects (fresh ones are
 * freed afterwards, held ones keep their references), and resets the
 * interpreter result.
 */
Outcome Tagdelta(std::initializer_list<Tcl_Obj *> words);

/*
 * Runs "tagdelta subcommand s1 s2 ?-changesonly?" and returns its result's
 * text, failing the run if its status is not expectCode.
 */
std::string MarkedText(const char *subcommand, const std::string &s1,
	const std::string &s2, bool changesOnly, int expectCode);

/*
 * The results of "tagdelta subcommand s1 s2", in full and -changesonly.
 * A text with a NUL byte must be refused in both modes: then false.
 */
bool MarkedTexts(const char *subcommand, const std::string &s1,
	const std::string &s2, std::string *full, std::string *changes);

/* "tagdelta tolist" of a text, as byte strings; fails the run on error. */
std::vector<std::string> ToList(const std::string &text);

/*
 * The tokens of two texts (*a and *b, from "tagdelta tolist") and the
 * opcodes of those token lists (*ops, from "tagdelta getopcodes"); fails
 * the run if a command fails. The opcodes are borrowed from the outcome
 * returned, which must outlive their use.
 */
Outcome TokenOpcodes(const std::string &s1, const std::string &s2,
	std::vector<std::string> *a, std::vector<std::string> *b,
	std::vector<Tcl_Obj *> *ops);

/* The elements of a list as byte strings; false if obj is not a list. */
bool Elements(Tcl_Obj *obj, std::vector<std::string> *out);

/* The elements of a list as objects (borrowed); false if not a list. */
bool ElementObjs(Tcl_Obj *obj, std::vector<Tcl_Obj *> *out);

/* Reads an integer element, failing the run with a message if it is not. */
int IntElement(Tcl_Obj *obj, const char *what);

/*
 * Splits an input at its first 0xFF byte into an old and a new text (the
 * whole input as both when it has none), runs check on them and then
 * checks that Tcl's memory was given back.
 */
void CheckTextPair(const uint8_t *data, size_t size,
	void (*check)(const std::string &s1, const std::string &s2));

/* One opcode {tag i1 i2 j1 j2} over token lists of na and nb tokens. */
struct Opcode {
    std::string tag;
    int i1, i2, j1, j2;
};

/* Reads one opcode, failing the run if it is malformed or its ranges
 * fall outside the lists. */
Opcode ReadOpcode(Tcl_Obj *op, size_t na, size_t nb);

/* The six whitespace bytes of the tokenizer: 0x09 to 0x0D and space. */
inline bool
IsWhitespace(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

/*
 * Checks that the Tcl allocator holds as many blocks and bytes as after
 * start-up: every object a run made has been freed again. Call it at the
 * end of each input, once the target has dropped all its references. It
 * first brings the interpreter back to a fixed state (an empty index, a
 * fixed last error), so that only memory the extension failed to give
 * back shows up. A no-op where the Tcl library gives no allocator
 * statistics.
 */
void CheckTclMemory(const uint8_t *data, size_t size);

} // namespace fuzz

#endif /* TAGDELTA_FUZZ_HARNESS_H */
