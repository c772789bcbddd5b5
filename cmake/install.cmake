# install.cmake --
#
#	Installation of the tagdelta package:
#
#	  PKGDIR/libtagdelta.so (Tcl 8) or PKGDIR/libtcl9tagdelta.so (Tcl 9)
#	  PKGDIR/pkgIndex.tcl                    the package index
#	  share/man/mann/tagdelta.n              the manual page of the command
#	  share/man/man1/tagdelta-diff.1         the manual page of the differ
#	  bin/tagdelta-diff                      the command-line differ
#	  PKGDIR/license.terms                   the licence
#	  PKGDIR/tagdelta.css                    the stylesheet of the marks
#
#	PKGDIR is TAGDELTA_PACKAGE_DIR/tagdelta<version>, below the install
#	prefix. TAGDELTA_PACKAGE_DIR is by default the first directory of the
#	Tcl's own package path (TCL_PACKAGE_PATH of its tclConfig.sh) that
#	lies below CMAKE_INSTALL_PREFIX, so that the default install is found
#	by that Tcl without TCLLIBPATH (on Debian, /usr/local/lib/tcltk), and
#	lib otherwise. Tcl looks for pkgIndex.tcl files in the directories on
#	auto_path and in their immediate subdirectories, so PREFIX/TAGDELTA_PACKAGE_DIR
#	on auto_path (or TCLLIBPATH) finds the package.
#
#	Builds for Tcl 8 and for Tcl 9 installed into the same prefix share
#	one package directory: each installs its own library and the same
#	package index, which loads the library of the running Tcl.
#
#	The version comes from the project() call alone.

set(_tagdelta_default_dir "lib")
foreach(_dir IN LISTS TCL_PACKAGE_PATH)
  file(RELATIVE_PATH _rel "${CMAKE_INSTALL_PREFIX}" "${_dir}")
  if(NOT _rel MATCHES "^\\.\\." AND NOT _rel STREQUAL "" AND NOT IS_ABSOLUTE "${_rel}")
    set(_tagdelta_default_dir "${_rel}")
    break()
  endif()
endforeach()
set(TAGDELTA_PACKAGE_DIR "${_tagdelta_default_dir}" CACHE STRING
  "directory below the install prefix that holds the package directory")
set(TAGDELTA_PACKAGE_DIR_FULL "${TAGDELTA_PACKAGE_DIR}/tagdelta${PROJECT_VERSION}")

# The library of each major version, and the Tcl versions it loads into:
# those of the major version of the tcl.h it is compiled with, from that
# header's minor version on (an extension may use what the headers offer
# and earlier versions lack, and the stub tables of two major versions
# differ). The index names the other major version's library with the
# lowest version this project builds for (8.6, 9.0).
set(TAGDELTA_TCL8_LIBRARY
  "${CMAKE_SHARED_LIBRARY_PREFIX}tagdelta${CMAKE_SHARED_LIBRARY_SUFFIX}")
set(TAGDELTA_TCL9_LIBRARY
  "${CMAKE_SHARED_LIBRARY_PREFIX}tcl9tagdelta${CMAKE_SHARED_LIBRARY_SUFFIX}")
set(_tagdelta_tcl_h "")
foreach(_dir IN LISTS TCL_INCLUDE_PATH)
  if(EXISTS "${_dir}/tcl.h")
    set(_tagdelta_tcl_h "${_dir}/tcl.h")
  endif()
endforeach()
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
set(TAGDELTA_TCL8_FLOOR 8.6)
set(TAGDELTA_TCL9_FLOOR 9.0)
if(TAGDELTA_TCL_MAJOR EQUAL 8)
  set(TAGDELTA_TCL8_FLOOR "8.${TAGDELTA_TCL_MINOR}")
  set(TAGDELTA_LIBRARY_FILE "${TAGDELTA_TCL8_LIBRARY}")
elseif(TAGDELTA_TCL_MAJOR EQUAL 9)
  set(TAGDELTA_TCL9_FLOOR "9.${TAGDELTA_TCL_MINOR}")
  set(TAGDELTA_LIBRARY_FILE "${TAGDELTA_TCL9_LIBRARY}")
else()
  message(FATAL_ERROR "Tcl ${TAGDELTA_TCL_MAJOR}.${TAGDELTA_TCL_MINOR}:"
    " tagdelta builds for Tcl 8.6 and 9")
endif()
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
  LIBRARY DESTINATION "${TAGDELTA_PACKAGE_DIR_FULL}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/pkgIndex.tcl"
  DESTINATION "${TAGDELTA_PACKAGE_DIR_FULL}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/license.terms"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/html/tagdelta.css"
  DESTINATION "${TAGDELTA_PACKAGE_DIR_FULL}")
tagdelta_manual_page("${CMAKE_CURRENT_SOURCE_DIR}/doc/tagdelta.n" tagdelta n)
install(FILES "${_tagdelta_manual}" DESTINATION share/man/mann)
tagdelta_manual_page("${CMAKE_CURRENT_SOURCE_DIR}/doc/tagdelta-diff.1"
  "tagdelta\\-diff" 1)
install(FILES "${_tagdelta_manual}" DESTINATION share/man/man1)
# The installed differ starts the tclsh of the Tcl built for (tclsh8.6,
# tclsh9.0): Tcl 9 installs no plain tclsh, and the differ finds the
# library of the Tcl that runs it. It carries the stylesheet of the marks
# in itself, braced (the stylesheet's braces balance and it ends no line
# in a backslash), as the one in the source tree is read from beside it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/tools/tagdelta-diff"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/html/tagdelta.css")
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/tools/tagdelta-diff" _differ)
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/src/html/tagdelta.css" _stylesheet)
string(REGEX REPLACE "^#![^\n]*" "#!/usr/bin/env tclsh${TCL_VERSION}"
  _differ "${_differ}")
string(FIND "${_differ}" "\nset embeddedStylesheet {}\n" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "tools/tagdelta-diff: no line 'set embeddedStylesheet {}'")
endif()
string(REPLACE "\nset embeddedStylesheet {}\n"
  "\nset embeddedStylesheet {${_stylesheet}}\n" _differ "${_differ}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/tagdelta-diff" "${_differ}")
install(PROGRAMS "${CMAKE_CURRENT_BINARY_DIR}/tagdelta-diff"
  DESTINATION bin)
