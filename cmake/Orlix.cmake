# Shared build settings of every Orlix library, plug-in, program and test.
#
#   orlix_add_library(<name> [MODULE] [PLUGIN] FOLDER <dir> SOURCES ... [LINKS ...] [PRIVATE_LINKS ...])
#       Shared library lib<name>.so (or MODULE <name>.so) in build/bin
#       (plug-ins in build/bin/plugins/orlix), hidden visibility, and a
#       generated export header "<dir>/<name>_export.h" with the macro
#       <NAME>_EXPORT.
#   orlix_add_program(<name> SOURCES ... [LINKS ...])
#   orlix_add_test(<name> SOURCES ... [LINKS ...] [OWN_PROCESS <suite or case regex>...])
#       GoogleTest executable. A full ctest run runs its cases in a few
#       shards, one process each ("<name>:2/5"); when ctest selects tests by
#       name (-R/-E) every case is a test of its own ("Suite.Case"). Suites
#       and cases that match OWN_PROCESS always run one case per process:
#       those that change process-wide state a later case cannot undo.

include(GenerateExportHeader)

set(_ORLIX_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(ORLIX_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin")
set(ORLIX_PLUGIN_DIR "${ORLIX_OUTPUT_DIR}/plugins/orlix")
set(ORLIX_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")

function(_orlix_common_settings target)
  target_compile_features(${target} PUBLIC cxx_std_17)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    BUILD_RPATH "$ORIGIN;$ORIGIN/../.."
    INSTALL_RPATH "$ORIGIN")
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC
    "${PROJECT_SOURCE_DIR}" "${ORLIX_GENERATED_INCLUDE_DIR}")
endfunction()

function(orlix_add_library name)
  cmake_parse_arguments(ARG "MODULE;PLUGIN;STATIC" "FOLDER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(ARG_MODULE)
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
  elseif(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  _orlix_common_settings(${name})
  if(ARG_PLUGIN)
    set(out "${ORLIX_PLUGIN_DIR}")
  else()
    set(out "${ORLIX_OUTPUT_DIR}")
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${out}"
    RUNTIME_OUTPUT_DIRECTORY "${out}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER "${name}")
  endif()
  string(TOUPPER "${name}" upper)
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_FILE_NAME "${ORLIX_GENERATED_INCLUDE_DIR}/${ARG_FOLDER}/${name}_export.h")
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  if(ARG_PRIVATE_LINKS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
endfunction()

function(orlix_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _orlix_common_settings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORLIX_OUTPUT_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

function(orlix_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;OWN_PROCESS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _orlix_common_settings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORLIX_OUTPUT_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} orlix_test_support GTest::gmock)
  _orlix_register_gtests(${name} "${ARG_OWN_PROCESS}")
endfunction()

# The cases are listed when ctest runs (the executable need not exist at
# configure time) and registered by cmake/OrlixTestDiscovery.cmake.
function(_orlix_register_gtests target own_process)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  string(CONCAT content
    "include([==[${_ORLIX_CMAKE_DIR}/OrlixTestDiscovery.cmake]==])\n"
    "orlix_register_gtests(${target}\n"
    "  [==[$<TARGET_FILE:${target}>]==]\n"
    "  [==[${ORLIX_OUTPUT_DIR}]==]\n"
    "  [==[${base}]==]\n"
    "  300\n"
    "  [==[${ORLIX_TEST_ENVIRONMENT}]==]\n"
    "  [==[${own_process}]==]\n"
    "  [==[${base}_include.cmake]==])\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
