/*
 * harness.cpp --
 *
 *	The interpreter and the helpers shared by the fuzz targets.
 */

#include "harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int Tagdelta_Init(Tcl_Interp *interp);

namespace fuzz {

namespace {

Tcl_Interp *theInterp = nullptr;
Tcl_Obj *commandName = nullptr;

/*
 * Allocator statistics of a threaded Tcl: for each cache, per block size,
 * the blocks handed out minus the blocks given back, and the bytes in use.
 * Objects themselves come from a free list of their own that these figures
 * do not show, but the string and list storage behind every object does.
 */
struct TclMemory {
    bool valid = false;
    long blocks = 0;
    long bytes = 0;
};

TclMemory baseline;

TclMemory
ReadTclMemory()
{
    TclMemory m;
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_GetMemoryInfo(&ds);
    Tcl_Obj *info = Tcl_NewStringObj(Tcl_DStringValue(&ds),
	    Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    Tcl_IncrRefCount(info);

    /* {threadADDR {size free removes inserts assigned locks waits} ...}
     * {shared {...} ...} */
    int ncaches;
    Tcl_Obj **caches;
    if (Tcl_ListObjGetElements(nullptr, info, &ncaches, &caches) == TCL_OK
	    && ncaches > 0) {
	m.valid = true;
	for (int c = 0; c < ncaches && m.valid; ++c) {
	    int nitems;
	    Tcl_Obj **items;
	    if (Tcl_ListObjGetElements(nullptr, caches[c], &nitems, &items)
		    != TCL_OK) {
		m.valid = false;
		break;
	    }
	    for (int k = 1; k < nitems; ++k) {
		int nf;
		Tcl_Obj **fields;
		long removes, inserts, assigned;
		if (Tcl_ListObjGetElements(nullptr, items[k], &nf, &fields)
			!= TCL_OK || nf < 5
			|| Tcl_GetLongFromObj(nullptr, fields[2], &removes)
			    != TCL_OK
			|| Tcl_GetLongFromObj(nullptr, fields[3], &inserts)
			    != TCL_OK
			|| Tcl_GetLongFromObj(nullptr, fields[4], &assigned)
			    != TCL_OK) {
		    m.valid = false;
		    break;
		}
		m.blocks += removes - inserts;
		m.bytes += assigned;
	    }
	}
    }
    Tcl_DecrRefCount(info);
    return m;
}

/*
 * Brings the interpreter to the same state after every run: the index
 * describes an empty list, the last error is always the same one (Tcl
 * keeps the words of the last failed command in its error stack) and the
 * error variables hold empty strings.
 */
void
Settle()
{
    {
	Outcome o = Tagdelta({Bytes("getmatchingblocks"), Bytes(""),
		Bytes("")});
	(void) o;
    }
    {
	Outcome o = Tagdelta({});
	(void) o;
    }
    Tcl_ResetResult(theInterp);
    Tcl_SetVar2(theInterp, "errorInfo", nullptr, "", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(theInterp, "errorCode", nullptr, "", TCL_GLOBAL_ONLY);
}

} // namespace

Tcl_Interp *
Interp()
{
    if (theInterp == nullptr) {
	Tcl_FindExecutable(nullptr);
	theInterp = Tcl_CreateInterp();
	if (Tagdelta_Init(theInterp) != TCL_OK) {
	    std::fprintf(stderr, "Tagdelta_Init failed: %s\n",
		    Tcl_GetStringResult(theInterp));
	    std::abort();
	}
	commandName = Tcl_NewStringObj("tagdelta", -1);
	Tcl_IncrRefCount(commandName);

	/* Two rounds, so that every cache Tcl fills on first use is full.
	 * Only a threaded Tcl has the pools that the figures describe. */
	Settle();
	Settle();
	const char *threaded = Tcl_GetVar2(theInterp, "tcl_platform",
		"threaded", TCL_GLOBAL_ONLY);
	if (threaded != nullptr && std::strcmp(threaded, "1") == 0) {
	    baseline = ReadTclMemory();
	}
    }
    return theInterp;
}

void
Fail(
    const char *format,
    ...)
{
    std::fputs("invariant violated: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

std::string
Quote(
    const std::string &bytes,
    size_t limit)
{
    std::string q = "\"";
    for (size_t k = 0; k < bytes.size() && k < limit; ++k) {
	unsigned char c = static_cast<unsigned char>(bytes[k]);
	char buf[8];
	switch (c) {
	case '\n': q += "\\n"; break;
	case '\t': q += "\\t"; break;
	case '\r': q += "\\r"; break;
	case '"': q += "\\\""; break;
	case '\\': q += "\\\\"; break;
	default:
	    if (c < 0x20 || c >= 0x7F) {
		std::snprintf(buf, sizeof buf, "\\x%02x\"\"", c);
		q += buf;
	    } else {
		q += static_cast<char>(c);
	    }
	}
    }
    q += "\"";
    if (bytes.size() > limit) {
	q += "...(" + std::to_string(bytes.size()) + " bytes)";
    }
    return q;
}

Tcl_Obj *
Bytes(
    const std::string &bytes)
{
    return Tcl_NewStringObj(bytes.data(), static_cast<int>(bytes.size()));
}

std::string
Text(
    Tcl_Obj *obj)
{
    int length;
    const char *s = Tcl_GetStringFromObj(obj, &length);
    return std::string(s, static_cast<size_t>(length));
}

Outcome
Tagdelta(
    std::initializer_list<Tcl_Obj *> words)
{
    Tcl_Interp *interp = Interp();
    std::vector<Tcl_Obj *> objv;
    objv.push_back(commandName);
    for (Tcl_Obj *w : words) {
	objv.push_back(w);
    }
    for (Tcl_Obj *w : objv) {
	Tcl_IncrRefCount(w);
    }
    int code = Tcl_EvalObjv(interp, static_cast<int>(objv.size()),
	    objv.data(), 0);
    Outcome o{code, Ref(Tcl_GetObjResult(interp))};
    Tcl_ResetResult(interp);
    for (Tcl_Obj *w : objv) {
	Tcl_DecrRefCount(w);
    }
    return o;
}

std::string
MarkedText(
    const char *subcommand,
    const std::string &s1,
    const std::string &s2,
    bool changesOnly,
    int expectCode)
{
    Outcome o = changesOnly
	    ? Tagdelta({Bytes(subcommand), Bytes(s1), Bytes(s2),
		Bytes("-changesonly")})
	    : Tagdelta({Bytes(subcommand), Bytes(s1), Bytes(s2)});
    const std::string result = Text(o.result.get());
    if (o.code != expectCode) {
	Fail("%s%s of %s and %s returned %d (%s), not %d", subcommand,
		changesOnly ? " -changesonly" : "", Quote(s1).c_str(),
		Quote(s2).c_str(), o.code, Quote(result).c_str(), expectCode);
    }
    return result;
}

bool
MarkedTexts(
    const char *subcommand,
    const std::string &s1,
    const std::string &s2,
    std::string *full,
    std::string *changes)
{
    if (s1.find('\0') != std::string::npos
	    || s2.find('\0') != std::string::npos) {
	MarkedText(subcommand, s1, s2, false, TCL_ERROR);
	MarkedText(subcommand, s1, s2, true, TCL_ERROR);
	return false;
    }
    *full = MarkedText(subcommand, s1, s2, false, TCL_OK);
    *changes = MarkedText(subcommand, s1, s2, true, TCL_OK);
    return true;
}

std::vector<std::string>
ToList(
    const std::string &text)
{
    Outcome o = Tagdelta({Bytes("tolist"), Bytes(text)});
    std::vector<std::string> tokens;
    if (o.code != TCL_OK || !Elements(o.result.get(), &tokens)) {
	Fail("tolist of %s failed", Quote(text).c_str());
    }
    return tokens;
}

Outcome
TokenOpcodes(
    const std::string &s1,
    const std::string &s2,
    std::vector<std::string> *a,
    std::vector<std::string> *b,
    std::vector<Tcl_Obj *> *ops)
{
    *a = ToList(s1);
    *b = ToList(s2);
    Tcl_Obj *la = Tcl_NewListObj(0, nullptr);
    Tcl_Obj *lb = Tcl_NewListObj(0, nullptr);
    for (const std::string &t : *a) {
	Tcl_ListObjAppendElement(nullptr, la, Bytes(t));
    }
    for (const std::string &t : *b) {
	Tcl_ListObjAppendElement(nullptr, lb, Bytes(t));
    }
    Outcome o = Tagdelta({Bytes("getopcodes"), la, lb});
    if (o.code != TCL_OK || !ElementObjs(o.result.get(), ops)) {
	Fail("getopcodes of the tokens of %s and %s failed",
		Quote(s1).c_str(), Quote(s2).c_str());
    }
    return o;
}

bool
Elements(
    Tcl_Obj *obj,
    std::vector<std::string> *out)
{
    std::vector<Tcl_Obj *> objs;
    if (!ElementObjs(obj, &objs)) {
	return false;
    }
    out->clear();
    for (Tcl_Obj *e : objs) {
	out->push_back(Text(e));
    }
    return true;
}

bool
ElementObjs(
    Tcl_Obj *obj,
    std::vector<Tcl_Obj *> *out)
{
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, obj, &n, &elems) != TCL_OK) {
	return false;
    }
    out->assign(elems, elems + n);
    return true;
}

int
IntElement(
    Tcl_Obj *obj,
    const char *what)
{
    int v;
    if (Tcl_GetIntFromObj(nullptr, obj, &v) != TCL_OK) {
	Fail("%s is not an integer: %s", what, Quote(Text(obj)).c_str());
    }
    return v;
}

Opcode
ReadOpcode(
    Tcl_Obj *op,
    size_t na,
    size_t nb)
{
    std::vector<Tcl_Obj *> f;
    if (!ElementObjs(op, &f) || f.size() != 5) {
	Fail("malformed opcode %s", Quote(Text(op)).c_str());
    }
    Opcode o{Text(f[0]), IntElement(f[1], "i1"), IntElement(f[2], "i2"),
	    IntElement(f[3], "j1"), IntElement(f[4], "j2")};
    if (o.i1 < 0 || o.i1 > o.i2 || o.i2 > static_cast<long long>(na)
	    || o.j1 < 0 || o.j1 > o.j2 || o.j2 > static_cast<long long>(nb)) {
	Fail("opcode %s outside the token lists", Quote(Text(op)).c_str());
    }
    return o;
}

void
CheckTclMemory(
    const uint8_t *data,
    size_t size)
{
    Interp();
    if (!baseline.valid) {
	return;
    }
    Settle();
    TclMemory now = ReadTclMemory();
    if (now.blocks != baseline.blocks || now.bytes != baseline.bytes) {
	std::string input(reinterpret_cast<const char *>(data), size);
	Fail("Tcl memory not given back: %ld blocks (%ld bytes) in use after "
		"the run, %ld (%ld) before; input %s",
		now.blocks, now.bytes, baseline.blocks, baseline.bytes,
		Quote(input).c_str());
    }
}

void
CheckTextPair(
    const uint8_t *data,
    size_t size,
    void (*check)(const std::string &s1, const std::string &s2))
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\xff');
    if (cut == std::string::npos) {
	check(input, input);
    } else {
	check(input.substr(0, cut), input.substr(cut + 1));
    }
    CheckTclMemory(data, size);
}

} // namespace fuzz

/*
 * The interpreter is made before the first input, so that the memory
 * figures taken at start-up see none of the objects of a run.
 */
extern "C" int
LLVMFuzzerInitialize(
    int *argc,
    char ***argv)
{
    (void) argc;
    (void) argv;
    fuzz::Interp();
    return 0;
}
