# What the compiler and linker in use accept, as variables for the targets
# of every CMakeLists.txt of the project:
#
#   TAGDELTA_WARNINGS   the warning flags (-Wall -Wextra with GCC and Clang,
#                       /W4 with MSVC), with -Werror (/WX) added only when
#                       TAGDELTA_WERROR is on: the project's own CI builds
#                       turn it on (tools/check, tools/roots), so that a
#                       user's newer compiler with a new warning still
#                       builds the library
#   TAGDELTA_HIDDEN     the flags that keep symbols out of the library's
#                       dynamic symbol table unless exported
#   TAGDELTA_LINKER_IS_GNU_LIKE
#                       true when the linker takes a GNU version script and
#                       --no-undefined (GNU ld, gold, lld, mold)

option(TAGDELTA_WERROR "treat compiler warnings as errors" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TAGDELTA_WARNINGS -Wall -Wextra)
  if(TAGDELTA_WERROR)
    list(APPEND TAGDELTA_WARNINGS -Werror)
  endif()
  set(TAGDELTA_HIDDEN -fvisibility=hidden -fvisibility-inlines-hidden)
elseif(MSVC)
  set(TAGDELTA_WARNINGS /W4)
  if(TAGDELTA_WERROR)
    list(APPEND TAGDELTA_WARNINGS /WX)
  endif()
  set(TAGDELTA_HIDDEN "")
else()
  set(TAGDELTA_WARNINGS "")
  set(TAGDELTA_HIDDEN "")
endif()

# A program that defines the symbols the version script exports links
# with it only where the linker understands one (lld refuses a script
# that names a symbol not defined, hence the definitions).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS
  "-Wl,--version-script=${PROJECT_SOURCE_DIR}/src/exports.map"
  "-Wl,--no-undefined")
check_cxx_source_compiles([=[
extern "C" int Tagdelta_Init(void *) { return 0; }
extern "C" int Tagdelta_SafeInit(void *) { return 0; }
extern "C" int Tagdelta_Unload(void *, int) { return 0; }
extern "C" int Tagdelta_SafeUnload(void *, int) { return 0; }
int main() { return 0; }
]=] TAGDELTA_LINKER_IS_GNU_LIKE)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
