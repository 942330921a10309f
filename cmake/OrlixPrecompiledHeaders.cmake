# Precompiled headers for the C++ sources of every target that takes the
# shared settings (_orlix_common_settings: orlix_add_library, orlix_add_c_api,
# orlix_add_program, orlix_add_test and the test-support libraries).
#
# Most sources include Boost.PropertyTree, Boost.Signals2 and log4cplus, and
# every test source GoogleTest, through the project's headers or their own;
# parsing them again in each source was a large part of its compile time. They
# are parsed once into a precompiled header, and each source starts from it
# (GCC's -include of the precompiled header, before the source's own lines).
#
# There are three precompiled headers, because GCC uses one only with the
# code-generation options and macros it was made with:
#   orlix_pch_library  shared, module and static libraries
#   orlix_pch_program  programs and benchmarks (position-independent executables)
#   orlix_pch_test     test programs of orlix_add_test, with GoogleTest and GoogleMock
# Each is compiled once, in a target of its own with the project's flags, and
# the other targets reuse it (REUSE_FROM). A source added to a target later is
# compiled with it too; a new target gets it from the shared settings. Only
# external headers are precompiled: changing a project header rebuilds only
# the sources that include it, as without precompiled headers.
#
# A source still includes what it uses: a build with
# -DORLIX_PRECOMPILED_HEADERS=OFF compiles each source from its own includes
# (and is how a missing include shows). A precompiled header the compiler
# cannot use for a target (its options differ from the shared ones, or it
# lacks a macro the shared header was made with) is reported for each source
# (-Winvalid-pch: "not used because ..."), and the source is then compiled
# from its own includes: give the target the shared options, or keep it out
# with
#   set_target_properties(<target> PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
#
# With ccache, the compile launcher sets the sloppiness ccache needs to cache
# sources compiled with a precompiled header (see CMakeLists.txt), and
# -fpch-preprocess lets ccache's preprocessor mode see it.

# Off by default: on this project's build machines (debug and sanitizer
# flags, precompiled headers of 170-245 MB) loading the header costs each
# source 2-5 s of system time, which ate most of what it saved; measured on a
# sample, a source compiled 5-30 % faster with it.
option(ORLIX_PRECOMPILED_HEADERS "Compile the common external headers once per kind of target" OFF)

set(_ORLIX_PCH_COMMON
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring>
  <functional> <map> <memory> <mutex> <sstream> <stdexcept> <string> <thread>
  <vector>
  <boost/property_tree/ptree.hpp>
  <boost/signals2/signal.hpp>
  <log4cplus/logger.h>
  <log4cplus/loggingmacros.h>)
set(_ORLIX_PCH_TEST ${_ORLIX_PCH_COMMON} <gtest/gtest.h> <gmock/gmock.h>)

# The shared headers are made with the macros every target has: GCC takes a
# precompiled header only where each macro it was made with is defined the
# same way. Boost's targets define this one for those that link them; it
# matters only where Boost links its libraries by name, which is not Linux.
if(ORLIX_PRECOMPILED_HEADERS)
  add_compile_definitions(BOOST_ALL_NO_LIB)
endif()

# The targets that compile the precompiled headers are made at the end of the
# top folder, where GoogleTest has been found and no folder's settings apply.
function(_orlix_pch_make_donors)
  get_property(kinds GLOBAL PROPERTY _ORLIX_PCH_KINDS)
  foreach(kind IN LISTS kinds)
    _orlix_pch_donor(orlix_pch_${kind} ${kind})
    get_property(targets GLOBAL PROPERTY _ORLIX_PCH_TARGETS_${kind})
    foreach(target IN LISTS targets)
      target_precompile_headers(${target} REUSE_FROM orlix_pch_${kind})
    endforeach()
  endforeach()
endfunction()
if(ORLIX_PRECOMPILED_HEADERS)
  cmake_language(DEFER CALL _orlix_pch_make_donors)
endif()

# Makes the target <donor> that compiles the precompiled header of <kind>.
function(_orlix_pch_donor donor kind)
  # The targets that reuse the header wait for the donor itself: it is
  # small and quick to link.
  set(source "${CMAKE_BINARY_DIR}/pch/${donor}.cpp")
  if(kind STREQUAL "library")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiles the precompiled header of the libraries.\n")
    add_library(${donor} OBJECT "${source}")
  else()
    # An executable's objects are compiled as position-independent
    # executables (-fPIE), which the header must share.
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiles the precompiled header of the ${kind}s.\nint main() { return 0; }\n")
    add_executable(${donor} "${source}")
    set_target_properties(${donor} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/pch")
  endif()
  set_target_properties(${donor} PROPERTIES _ORLIX_PCH_DONOR ON)
  _orlix_common_settings(${donor})
  target_link_libraries(${donor} PRIVATE Boost::headers PkgConfig::LOG4CPLUS)
  if(kind STREQUAL "test")
    target_link_libraries(${donor} PRIVATE GTest::gmock)
    set(headers ${_ORLIX_PCH_TEST})
  else()
    set(headers ${_ORLIX_PCH_COMMON})
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()

# Gives <target> the precompiled header of its kind: "test" for test
# programs, else from the target's type. Targets with C sources keep to their
# own includes (a precompiled header serves one language).
function(_orlix_precompiled_headers target)
  # Made and checked for GCC, the compiler of every build but fuzzing's.
  if(NOT ORLIX_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_target_property(donor_itself ${target} _ORLIX_PCH_DONOR)
  if(NOT donor_itself)
    get_target_property(sources ${target} SOURCES)
    if(sources MATCHES "\\.c(;|$)")
      return()
    endif()
    get_target_property(type ${target} TYPE)
    if(ARGN)
      set(kind ${ARGN})
    elseif(type STREQUAL "EXECUTABLE")
      set(kind program)
    else()
      set(kind library)
    endif()
    get_property(kinds GLOBAL PROPERTY _ORLIX_PCH_KINDS)
    if(NOT kind IN_LIST kinds)
      set_property(GLOBAL APPEND PROPERTY _ORLIX_PCH_KINDS ${kind})
    endif()
    set_property(GLOBAL APPEND PROPERTY _ORLIX_PCH_TARGETS_${kind} ${target})
  endif()
  # Qt asks its users to compile with -fPIC, which then overrides the -fPIE
  # of an executable; the other executables take it too, so that one
  # precompiled header fits all (code built -fPIC links into a program as well).
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fPIC>
    $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>
    $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endfunction()
