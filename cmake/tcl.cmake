# tcl.cmake --
#
#	Finds the Tcl to build for the way Tcl's own tools do: through its
#	tclConfig.sh, the file that every Tcl installation writes for the
#	extensions built against it, or else through pkg-config's "tcl".
#	Only Tcl's headers and its stub library are needed (and the Tcl
#	library itself for the C++ tests); nothing of Tk.
#
#	One Tcl is chosen, in this order:
#	  -DTCL_CONFIG=FILE   that tclConfig.sh;
#	  -DTCLSH=PROGRAM     the tclConfig.sh of the Tcl that runs PROGRAM;
#	  the tclsh on PATH, if there is one, for the same reason (it is the
#	  Tcl that runs tools/tagdelta-diff);
#	  the newest tclConfig.sh in the usual places;
#	  pkg-config's tcl (or tcl9.0, tcl8.6).
#
#	Sets TCL_VERSION, TCL_MAJOR_VERSION, TCL_MINOR_VERSION,
#	TCL_INCLUDE_PATH, TCL_STUB_LIBRARY, TCL_LIBRARY, TCL_PACKAGE_PATH
#	(a list, where that Tcl looks for packages) and TCLSH_PROGRAM (the
#	tclsh of that Tcl, which runs the tests).

set(TCL_CONFIG "" CACHE FILEPATH "the tclConfig.sh of the Tcl to build for")
set(TCLSH "" CACHE STRING "a tclsh of the Tcl to build for (a path, or a name on PATH)")
if(TCLSH AND NOT IS_ABSOLUTE "${TCLSH}")
  find_program(_tcl_tclsh_path NAMES "${TCLSH}" NO_CACHE)
  if(NOT _tcl_tclsh_path)
    message(FATAL_ERROR "TCLSH=${TCLSH}: no such program on PATH")
  endif()
  set(TCLSH "${_tcl_tclsh_path}")
endif()

# _tcl_read_config(FILE PREFIX)
#
#	Reads the NAME='value' lines of a tclConfig.sh into PREFIX_NAME.
#	Debian's /usr/lib/tclX.Y/tclConfig.sh only sources the file of the
#	multiarch directory, through dpkg-architecture: that file is read
#	instead.
function(_tcl_read_config file prefix)
  file(STRINGS "${file}" _lines REGEX "^TCL_[A-Z_]+=")
  if(NOT _lines)
    file(STRINGS "${file}" _source REGEX "^\\. ")
    get_filename_component(_dir "${file}" DIRECTORY)
    get_filename_component(_name "${_dir}" NAME)
    get_filename_component(_up "${_dir}" DIRECTORY)
    set(_real "${_up}/${CMAKE_LIBRARY_ARCHITECTURE}/${_name}/tclConfig.sh")
    if(_source AND EXISTS "${_real}")
      file(STRINGS "${_real}" _lines REGEX "^TCL_[A-Z_]+=")
    endif()
  endif()
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^(TCL_[A-Z_]+)=(.*)$")
      set(_name "${CMAKE_MATCH_1}")
      string(STRIP "${CMAKE_MATCH_2}" _value)
      string(REGEX REPLACE "^'(.*)'$" "\\1" _value "${_value}")
      set(${prefix}_${_name} "${_value}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# _tcl_config_of_tclsh(PROGRAM VAR)
#
#	The tclConfig.sh of the Tcl that runs PROGRAM: asks it for its
#	version, library directory and directory of programs, and looks
#	where Tcl installs the file.
function(_tcl_config_of_tclsh program var)
  execute_process(COMMAND "${program}"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/tclinfo.tcl"
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${var} "" PARENT_SCOPE)
  if(NOT _rc EQUAL 0)
    return()
  endif()
  list(GET _out 0 _version)
  list(GET _out 1 _libdir)
  list(GET _out 2 _bindir)
  get_filename_component(_prefix "${_bindir}" DIRECTORY)
  foreach(_candidate
      "${_libdir}/tcl${_version}/tclConfig.sh"
      "${_libdir}/tclConfig.sh"
      "${_prefix}/lib/tcl${_version}/tclConfig.sh"
      "${_prefix}/lib/tclConfig.sh")
    if(EXISTS "${_candidate}")
      set(${var} "${_candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(_tcl_config "${TCL_CONFIG}")
if(NOT _tcl_config AND TCLSH)
  _tcl_config_of_tclsh("${TCLSH}" _tcl_config)
  if(NOT _tcl_config)
    message(FATAL_ERROR "TCLSH=${TCLSH}: no tclConfig.sh found for that Tcl")
  endif()
endif()
if(NOT _tcl_config)
  find_program(_tcl_path_tclsh NAMES tclsh NO_CACHE)
  if(_tcl_path_tclsh)
    _tcl_config_of_tclsh("${_tcl_path_tclsh}" _tcl_config)
  endif()
endif()
if(NOT _tcl_config)
  file(GLOB _tcl_found
    /usr/local/lib/tcl*/tclConfig.sh
    /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/tcl*/tclConfig.sh
    /usr/lib64/tclConfig.sh /usr/lib/tcl*/tclConfig.sh /usr/lib/tclConfig.sh)
  list(FILTER _tcl_found EXCLUDE REGEX "/tcl[0-9.]*/tcl[0-9.]*/")
  if(_tcl_found)
    list(SORT _tcl_found COMPARE NATURAL ORDER DESCENDING)
    list(GET _tcl_found 0 _tcl_config)
  endif()
endif()

if(_tcl_config)
  if(NOT EXISTS "${_tcl_config}")
    message(FATAL_ERROR "TCL_CONFIG=${_tcl_config}: no such file")
  endif()
  _tcl_read_config("${_tcl_config}" _tc)
  if(NOT _tc_TCL_VERSION)
    message(FATAL_ERROR "${_tcl_config}: no TCL_VERSION in it")
  endif()
  set(TCL_VERSION "${_tc_TCL_VERSION}")
  string(REGEX REPLACE "^-I" "" TCL_INCLUDE_PATH "${_tc_TCL_INCLUDE_SPEC}")
  string(REGEX REPLACE " +-I" ";" TCL_INCLUDE_PATH "${TCL_INCLUDE_PATH}")
  set(TCL_STUB_LIBRARY "${_tc_TCL_STUB_LIB_PATH}")
  set(_tcl_libdir "")
  if(_tc_TCL_LIB_SPEC MATCHES "-L([^ ]+)")
    set(_tcl_libdir "${CMAKE_MATCH_1}")
  endif()
  find_library(TCL_LIBRARY NAMES "tcl${TCL_VERSION}" HINTS "${_tcl_libdir}"
    NO_DEFAULT_PATH NO_CACHE)
  string(REGEX REPLACE "[ \t:]+" ";" TCL_PACKAGE_PATH "${_tc_TCL_PACKAGE_PATH}")
  set(_tcl_bindir "${_tc_TCL_EXEC_PREFIX}/bin")
  message(STATUS "Tcl ${TCL_VERSION}: ${_tcl_config}")
else()
  find_package(PkgConfig QUIET)
  # Debian names the module of each version (tcl9.0, tcl8.6), and tcl
  # only for its default one.
  foreach(_module tcl tcl9.0 tcl8.6)
    if(PKG_CONFIG_FOUND AND NOT _tcl_pc_FOUND)
      pkg_check_modules(_tcl_pc QUIET ${_module})
      set(_tcl_pc_module ${_module})
    endif()
  endforeach()
  if(NOT _tcl_pc_FOUND)
    message(FATAL_ERROR "No Tcl found: no tclConfig.sh and no pkg-config tcl."
      " Install Tcl's development files (on Debian tcl8.6-dev or tcl9.0-dev),"
      " or name one with -DTCL_CONFIG=.../tclConfig.sh or -DTCLSH=tclshX.Y.")
  endif()
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" TCL_VERSION "${_tcl_pc_VERSION}")
  set(TCL_INCLUDE_PATH "${_tcl_pc_INCLUDE_DIRS}")
  find_library(TCL_STUB_LIBRARY NAMES "tclstub${TCL_VERSION}"
    HINTS ${_tcl_pc_LIBRARY_DIRS} NO_CACHE)
  find_library(TCL_LIBRARY NAMES "tcl${TCL_VERSION}"
    HINTS ${_tcl_pc_LIBRARY_DIRS} NO_CACHE)
  pkg_get_variable(_tcl_pc_prefix ${_tcl_pc_module} exec_prefix)
  set(_tcl_bindir "${_tcl_pc_prefix}/bin")
  set(TCL_PACKAGE_PATH "")
  message(STATUS "Tcl ${TCL_VERSION}: pkg-config ${_tcl_pc_module}")
endif()

string(REPLACE "." ";" _tcl_parts "${TCL_VERSION}")
list(GET _tcl_parts 0 TCL_MAJOR_VERSION)
list(GET _tcl_parts 1 TCL_MINOR_VERSION)
foreach(_dir IN LISTS TCL_INCLUDE_PATH)
  if(EXISTS "${_dir}/tcl.h")
    set(_tcl_h "${_dir}/tcl.h")
  endif()
endforeach()
if(NOT _tcl_h)
  message(FATAL_ERROR "Tcl ${TCL_VERSION}: no tcl.h in ${TCL_INCLUDE_PATH}"
    " (on Debian, install tcl${TCL_VERSION}-dev)")
endif()
if(NOT TCL_STUB_LIBRARY OR NOT EXISTS "${TCL_STUB_LIBRARY}")
  message(FATAL_ERROR "Tcl ${TCL_VERSION}: no stub library"
    " (on Debian, install tcl${TCL_VERSION}-dev)")
endif()

# The tclsh that runs the tests: the one given, or that Tcl's own.
if(TCLSH)
  set(TCLSH_PROGRAM "${TCLSH}")
else()
  find_program(TCLSH_PROGRAM NAMES "tclsh${TCL_VERSION}"
    HINTS "${_tcl_bindir}" NO_CACHE)
  if(NOT TCLSH_PROGRAM)
    message(FATAL_ERROR "Tcl ${TCL_VERSION}: no tclsh${TCL_VERSION}"
      " (on Debian, install tcl${TCL_VERSION})")
  endif()
endif()

# Kept in the cache for the tests, which read the headers' version.
set(TCL_INCLUDE_PATH "${TCL_INCLUDE_PATH}" CACHE INTERNAL "Tcl's headers")
