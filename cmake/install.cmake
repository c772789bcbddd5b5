# install.cmake --
#
#	Installation of the tagdelta package:
#
#	  lib/tagdelta<version>/libtagdelta.so   the loadable library
#	  lib/tagdelta<version>/pkgIndex.tcl     its package index
#	  share/man/mann/tagdelta.n              the manual page of the command
#	  share/man/man1/tagdelta-diff.1         the manual page of the differ
#	  bin/tagdelta-diff                      the command-line differ
#	  lib/tagdelta<version>/license.terms    the licence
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

# The Tcl versions the library loads into: those of the major version of
# the tcl.h it is compiled with, from that header's minor version on (an
# extension may use what the headers offer and earlier versions lack, and
# the stub tables of two major versions differ). The package index admits
# MAJOR.MINOR up to, not including, MAJOR+1.
set(_tagdelta_tcl_h "${TCL_INCLUDE_PATH}/tcl.h")
file(STRINGS "${_tagdelta_tcl_h}" _tagdelta_tcl_defines
  REGEX "^#[ \t]*define[ \t]+TCL_(MAJOR|MINOR)_VERSION[ \t]")
set(TAGDELTA_TCL_MAJOR "")
set(TAGDELTA_TCL_MINOR "")
foreach(_line IN LISTS _tagdelta_tcl_defines)
  if(_line MATCHES "TCL_MAJOR_VERSION[ \t]+([0-9]+)")
    set(TAGDELTA_TCL_MAJOR "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "TCL_MINOR_VERSION[ \t]+([0-9]+)")
    set(TAGDELTA_TCL_MINOR "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(TAGDELTA_TCL_MAJOR STREQUAL "" OR TAGDELTA_TCL_MINOR STREQUAL "")
  message(FATAL_ERROR
    "${_tagdelta_tcl_h}: no TCL_MAJOR_VERSION and TCL_MINOR_VERSION found")
endif()
math(EXPR TAGDELTA_TCL_NEXT_MAJOR "${TAGDELTA_TCL_MAJOR} + 1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${_tagdelta_tcl_h}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/pkgIndex.tcl.in"
  "${CMAKE_CURRENT_BINARY_DIR}/pkgIndex.tcl" @ONLY)

# tagdelta_manual_page(SOURCE NAME SECTION)
#
#	Writes the manual page SOURCE into the build tree with the project
#	version in its .TH line, whose version field the source leaves
#	empty; NAME is the page's name as that line writes it. Sets
#	_tagdelta_manual to the file written.
function(tagdelta_manual_page source name section)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" _page)
  set(_th "\n.TH ${name} ${section} \"\" ")
  string(FIND "${_page}" "${_th}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR
      "${source}: no line '.TH ${name} ${section} \"\" ...' to put the version in")
  endif()
  string(REPLACE "${_th}" "\n.TH ${name} ${section} ${PROJECT_VERSION} "
    _page "${_page}")
  get_filename_component(_file "${source}" NAME)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${_file}" "${_page}")
  set(_tagdelta_manual "${CMAKE_CURRENT_BINARY_DIR}/${_file}" PARENT_SCOPE)
endfunction()

install(TARGETS tagdelta
  LIBRARY DESTINATION "${TAGDELTA_PACKAGE_DIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/pkgIndex.tcl"
  DESTINATION "${TAGDELTA_PACKAGE_DIR}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/license.terms" DESTINATION "${TAGDELTA_PACKAGE_DIR}")
tagdelta_manual_page("${CMAKE_CURRENT_SOURCE_DIR}/doc/tagdelta.n" tagdelta n)
install(FILES "${_tagdelta_manual}" DESTINATION share/man/mann)
tagdelta_manual_page("${CMAKE_CURRENT_SOURCE_DIR}/doc/tagdelta-diff.1"
  "tagdelta\\-diff" 1)
install(FILES "${_tagdelta_manual}" DESTINATION share/man/man1)
install(PROGRAMS "${CMAKE_CURRENT_SOURCE_DIR}/tools/tagdelta-diff"
  DESTINATION bin)
