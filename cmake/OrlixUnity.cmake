# Unity builds for the targets made by orlix_add_library, orlix_add_program,
# orlix_add_test and orlix_add_c_api, and of the other targets that take the
# shared settings (_orlix_common_settings), such as the test-support libraries.
#
# With ORLIX_UNITY_BUILD (on by default) the C++ sources of each target are
# compiled in batches of up to ORLIX_UNITY_BATCH_SIZE files: the headers they
# all include (Boost.Signals2, Boost.PropertyTree, log4cplus, GoogleTest and
# the standard library) are then parsed, and their templates instantiated and
# compiled, once per batch instead of once per file, which halves the
# compile time of a typical batch.
#
# Sources that include Qt, directly or through the project's headers, are
# batched apart from the others: Qt's keyword macros (emit, signals, slots)
# would otherwise change the code of the files after them.
#
# File-local names (anonymous namespaces, statics, using-declarations) of the
# files of one batch can clash. Such a batch does not break the build:
# cmake/orlix-unity-compile, the compiler launcher of these targets, then
# splits it in front of the file that clashes and joins the objects of the
# parts into the batch's object. A source that should never share a batch
# stays out with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

option(ORLIX_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(ORLIX_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

set(_ORLIX_UNITY_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/orlix-unity-compile")

# Sets <out> to TRUE when <file> includes a Qt header, itself or through the
# project's headers it includes.
function(_orlix_includes_qt file out)
  string(MAKE_C_IDENTIFIER "${file}" key)
  get_property(known GLOBAL PROPERTY _ORLIX_QT_${key} SET)
  if(known)
    get_property(result GLOBAL PROPERTY _ORLIX_QT_${key})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  # Guards against include cycles while this file is being looked at.
  set_property(GLOBAL PROPERTY _ORLIX_QT_${key} FALSE)
  set(result FALSE)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(line IN LISTS includes)
    if(line MATCHES "include[ \t]*<(Q[A-Za-z]*(/[^>]*)?|q[a-z]*\\.h)>")
      set(result TRUE)
      break()
    endif()
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      foreach(candidate "${dir}/${name}" "${PROJECT_SOURCE_DIR}/${name}")
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
          get_filename_component(candidate "${candidate}" REALPATH)
          _orlix_includes_qt("${candidate}" nested)
          if(nested)
            set(result TRUE)
          endif()
          break()
        endif()
      endforeach()
      if(result)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _ORLIX_QT_${key} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Puts the C++ sources of <target> into unity batches, the Qt ones apart,
# once its folder has been read, so that sources added later with
# target_sources are batched too.
function(_orlix_unity_batches target)
  if(ORLIX_UNITY_BUILD)
    # A deferred call reads its variables when it runs: pass the name itself.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _orlix_unity_batches_now [[${target}]])")
  endif()
endfunction()

function(_orlix_unity_batches_now target)
  get_target_property(sources ${target} SOURCES)
  set(plain 0)
  set(qt 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT EXISTS "${path}")
      continue()
    endif()
    _orlix_includes_qt("${path}" uses_qt)
    if(uses_qt)
      math(EXPR batch "${qt} / ${ORLIX_UNITY_BATCH_SIZE}")
      math(EXPR qt "${qt} + 1")
      set(group "qt${batch}")
    else()
      math(EXPR batch "${plain} / ${ORLIX_UNITY_BATCH_SIZE}")
      math(EXPR plain "${plain} + 1")
      set(group "plain${batch}")
    endif()
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP "${target}_${group}")
  endforeach()
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher)
    set(launcher "${_ORLIX_UNITY_LAUNCHER};${launcher}")
  else()
    set(launcher "${_ORLIX_UNITY_LAUNCHER}")
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE GROUP
    CXX_COMPILER_LAUNCHER "${launcher}")
  # GCC takes the batched sources for headers and would warn about every
  # class that uses a type of a file's anonymous namespace.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
