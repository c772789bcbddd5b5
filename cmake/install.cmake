# install.cmake --
#
#	Installation of the tagdelta package:
#
#	  lib/tagdelta<version>/libtagdelta.so   the loadable library
#	  lib/tagdelta<version>/pkgIndex.tcl     its package index
#	  share/man/mann/tagdelta.n              the manual page
#	  bin/tagdelta-diff                      the command-line differ
#
#	The package directory sits directly below a plain lib/, not below
#	the multiarch directory that GNUInstallDirs may choose: Tcl looks for
#	pkgIndex.tcl files in the directories on auto_path and in their
#	immediate subdirectories, so PREFIX/lib on auto_path (or TCLLIBPATH)
#	finds the package.
#
#	The version comes from the project() call alone.

set(TAGDELTA_PACKAGE_DIR "lib/tagdelta${PROJECT_VERSION}")
set(TAGDELTA_LIBRARY_FILE
  "${CMAKE_SHARED_LIBRARY_PREFIX}tagdelta${CMAKE_SHARED_LIBRARY_SUFFIX}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/pkgIndex.tcl.in"
  "${CMAKE_CURRENT_BINARY_DIR}/pkgIndex.tcl" @ONLY)

# The manual page in the source tree leaves the version field of its .TH
# line empty; the installed copy carries the project version there.
set(_tagdelta_man_src "${CMAKE_CURRENT_SOURCE_DIR}/doc/tagdelta.n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${_tagdelta_man_src}")
file(READ "${_tagdelta_man_src}" _tagdelta_man)
string(FIND "${_tagdelta_man}" "\n.TH tagdelta n \"\" " _tagdelta_th)
if(_tagdelta_th EQUAL -1)
  message(FATAL_ERROR
    "doc/tagdelta.n: no line '.TH tagdelta n \"\" ...' to put the version in")
endif()
string(REPLACE "\n.TH tagdelta n \"\" " "\n.TH tagdelta n ${PROJECT_VERSION} "
  _tagdelta_man "${_tagdelta_man}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/tagdelta.n" "${_tagdelta_man}")

install(TARGETS tagdelta
  LIBRARY DESTINATION "${TAGDELTA_PACKAGE_DIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/pkgIndex.tcl"
  DESTINATION "${TAGDELTA_PACKAGE_DIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/tagdelta.n"
  DESTINATION share/man/mann)
install(PROGRAMS "${CMAKE_CURRENT_SOURCE_DIR}/tools/tagdelta-diff"
  DESTINATION bin)
