# Shared build settings of every Orlix library, plug-in, program and test.
#
#   orlix_add_library(<name> [MODULE] [PLUGIN] [NO_INSTALL] FOLDER <dir> SOURCES ...
#                     [LINKS ...] [PRIVATE_LINKS ...])
#       Shared library lib<name>.so (or MODULE <name>.so) in build/bin
#       (plug-ins in build/bin/plugins/orlix), hidden visibility, and a
#       generated export header "<dir>/<name>_export.h" with the macro
#       <NAME>_EXPORT. Installed with its public headers into the package
#       "Orlix" (see orlix_install) unless NO_INSTALL is given or it is built
#       for tests, benchmarks or fuzzing.
#   orlix_add_c_api(<name> EXPORT_NAME <package name> FOLDER <dir>
#                   HEADERS ... SOURCES ... [LINKS ...] SYMBOLS <pattern> ...)
#       A C API library: as orlix_add_library, plus the C API call frame
#       (orlix_capi_support), source names in records relative to the
#       repository, exactly the functions matching the SYMBOLS patterns
#       exported, and only the listed public C headers (with the export
#       header) installed; find_package(Orlix) gives it as Orlix::<package name>.
#   orlix_install(<name> [PLUGIN] [OWN_INCLUDE_ROOT])
#       Puts a target into the package "Orlix" with the public headers of the
#       current folder (all *.h but *_p.h), rooted at the repository root;
#       OWN_INCLUDE_ROOT also makes the folder itself an include root.
#   orlix_install_package()
#       Writes the package files; called once, after every target.
#   orlix_shared_instances(<target> <source>...)
#       Sources of <target> that hold explicit instantiations of external
#       templates (property trees, signals) that the target's headers declare
#       `extern template`: every includer calls the one copy in <target>
#       instead of compiling its own. They are compiled alone and with default
#       visibility, so that the instantiations are exported.
#   orlix_add_program(<name> SOURCES ... [LINKS ...])
#   orlix_add_test(<name> SOURCES ... [LINKS ...] [OWN_PROCESS <suite or case regex>...]
#                  [SHARD_SECONDS <s>] [BESIDE_BUILD])
#       GoogleTest executable. A full ctest run runs its cases in a few
#       shards of about SHARD_SECONDS each (default 30, by the case times of
#       tests/CaseSeconds.txt), one process each ("<name>:2/5"); when ctest
#       selects tests by name (-R/-E) every case is a test of its own
#       ("Suite.Case"). Suites and cases that match OWN_PROCESS always run one
#       case per process: those that change process-wide state a later case
#       cannot undo. BESIDE_BUILD marks a test program whose cases mostly
#       wait (scenario runs on simulated clocks): its tests carry the CTest
#       label "beside_build", and the target orlix_beside_build_tests builds
#       it with every other test program of its folder, so that scripts/test
#       can run them while the rest of the tree still compiles.
#
# Programs are linked with lld where it is installed.

include(GenerateExportHeader)
include(CheckLinkerFlag)
include("${CMAKE_CURRENT_LIST_DIR}/OrlixPrecompiledHeaders.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/OrlixUnityBuild.cmake")

# lld links the large binaries of the debug and sanitizer builds several
# times faster than the default linker; gold, part of binutils, is next.
foreach(linker lld gold)
  check_linker_flag(CXX "-fuse-ld=${linker}" ORLIX_LINKER_${linker})
  if(ORLIX_LINKER_${linker})
    add_link_options("-fuse-ld=${linker}")
    break()
  endif()
endforeach()

set(_ORLIX_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(ORLIX_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin")
set(ORLIX_PLUGIN_DIR "${ORLIX_OUTPUT_DIR}/plugins/orlix")
set(ORLIX_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")

include(CMakePackageConfigHelpers)

set(ORLIX_INSTALL_INCLUDE_DIR include)
set(ORLIX_INSTALL_LIBRARY_DIR lib)
set(ORLIX_INSTALL_PLUGIN_DIR lib/plugins/orlix)
set(ORLIX_INSTALL_PACKAGE_DIR lib/cmake/Orlix)

# Settings of every target; <kind> (optional) names its precompiled header
# when it is not the one of its type (see cmake/OrlixPrecompiledHeaders.cmake).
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
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
    "$<BUILD_INTERFACE:${ORLIX_GENERATED_INCLUDE_DIR}>"
    "$<INSTALL_INTERFACE:${ORLIX_INSTALL_INCLUDE_DIR}>")
  _orlix_precompiled_headers(${target} ${ARGN})
  _orlix_unity_build(${target})
endfunction()

# Targets built for tests, benchmarks and fuzzing stay out of the package.
function(_orlix_is_installable result)
  set(installable TRUE)
  foreach(dir tests bench fuzz)
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/${dir}/" at)
    if(at EQUAL 0)
      set(installable FALSE)
    endif()
  endforeach()
  set(${result} ${installable} PARENT_SCOPE)
endfunction()

function(orlix_install name)
  cmake_parse_arguments(ARG "PLUGIN;OWN_INCLUDE_ROOT" "" "" ${ARGN})
  if(ARG_PLUGIN)
    set(library_dir "${ORLIX_INSTALL_PLUGIN_DIR}")
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../..")
  else()
    set(library_dir "${ORLIX_INSTALL_LIBRARY_DIR}")
  endif()
  install(TARGETS ${name} EXPORT OrlixTargets
    LIBRARY DESTINATION "${library_dir}"
    ARCHIVE DESTINATION "${ORLIX_INSTALL_LIBRARY_DIR}"
    RUNTIME DESTINATION bin)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/"
    DESTINATION "${ORLIX_INSTALL_INCLUDE_DIR}/${folder}"
    FILES_MATCHING PATTERN "*.h" PATTERN "*_p.h" EXCLUDE)
  if(ARG_OWN_INCLUDE_ROOT)
    target_include_directories(${name} INTERFACE
      "$<INSTALL_INTERFACE:${ORLIX_INSTALL_INCLUDE_DIR}/${folder}>")
  endif()
endfunction()

function(orlix_install_package)
  install(EXPORT OrlixTargets NAMESPACE Orlix:: DESTINATION "${ORLIX_INSTALL_PACKAGE_DIR}")
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/OrlixConfig.cmake.in"
    "${CMAKE_BINARY_DIR}/package/OrlixConfig.cmake"
    INSTALL_DESTINATION "${ORLIX_INSTALL_PACKAGE_DIR}")
  write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/OrlixConfigVersion.cmake"
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES "${CMAKE_BINARY_DIR}/package/OrlixConfig.cmake"
    "${CMAKE_BINARY_DIR}/package/OrlixConfigVersion.cmake"
    DESTINATION "${ORLIX_INSTALL_PACKAGE_DIR}")
endfunction()

function(orlix_shared_instances target)
  # Alone: a source before it in a batch would already have instantiated
  # the templates, with the target's hidden visibility.
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON
    COMPILE_OPTIONS "-fvisibility=default;-fno-visibility-inlines-hidden")
endfunction()

function(orlix_add_library name)
  cmake_parse_arguments(ARG "MODULE;PLUGIN;STATIC;NO_INSTALL" "FOLDER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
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
  set(export_header "${ORLIX_GENERATED_INCLUDE_DIR}/${ARG_FOLDER}/${name}_export.h")
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_FILE_NAME "${export_header}")
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  if(ARG_PRIVATE_LINKS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
  _orlix_is_installable(installable)
  if(installable AND NOT ARG_NO_INSTALL AND NOT ARG_STATIC)
    if(ARG_PLUGIN)
      orlix_install(${name} PLUGIN)
    else()
      orlix_install(${name})
    endif()
    install(FILES "${export_header}" DESTINATION "${ORLIX_INSTALL_INCLUDE_DIR}/${ARG_FOLDER}")
  endif()
endfunction()

function(orlix_add_c_api name)
  cmake_parse_arguments(ARG "" "FOLDER;EXPORT_NAME" "HEADERS;SOURCES;LINKS;SYMBOLS" ${ARGN})
  orlix_add_library(${name} NO_INSTALL FOLDER "${ARG_FOLDER}"
    SOURCES ${ARG_SOURCES} ${ARG_HEADERS}
    LINKS ${ARG_LINKS}
    PRIVATE_LINKS orlix_capi_support)
  # Log records name their source as it lies in the repository, wherever the
  # tree was built (ccache hands the compiler paths relative to the build).
  file(RELATIVE_PATH source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
  target_compile_options(${name} PRIVATE
    "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/="
    "-fmacro-prefix-map=${source_from_build}/=")
  # Exactly the API's functions are exported, whatever the linked static
  # helpers and template instantiations would add.
  list(JOIN ARG_SYMBOLS "; " patterns)
  set(version_script "${CMAKE_CURRENT_BINARY_DIR}/${name}.exports")
  file(WRITE "${version_script}" "{\n  global: ${patterns};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${version_script}")
  set_target_properties(${name} PROPERTIES
    EXPORT_NAME ${ARG_EXPORT_NAME}
    LINK_DEPENDS "${version_script}")
  add_library(Orlix::${ARG_EXPORT_NAME} ALIAS ${name})
  install(TARGETS ${name} EXPORT OrlixTargets
    LIBRARY DESTINATION "${ORLIX_INSTALL_LIBRARY_DIR}")
  install(FILES ${ARG_HEADERS} "${ORLIX_GENERATED_INCLUDE_DIR}/${ARG_FOLDER}/${name}_export.h"
    DESTINATION "${ORLIX_INSTALL_INCLUDE_DIR}/${ARG_FOLDER}")
endfunction()

function(orlix_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _orlix_common_settings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORLIX_OUTPUT_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

# Sets the COST of a test that is not a GoogleTest shard from its seconds in
# tests/CaseSeconds.txt, so that ctest without a history of its own starts
# long tests first (shards get theirs when ctest lists them).
function(orlix_test_cost test)
  set(table "${PROJECT_SOURCE_DIR}/tests/CaseSeconds.txt")
  if(NOT EXISTS "${table}")
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" rows REGEX "^[0-9]")
  foreach(row IN LISTS rows)
    if(row MATCHES "^([0-9]+)[.0-9]* +(.+)$" AND CMAKE_MATCH_2 STREQUAL test)
      set_tests_properties(${test} PROPERTIES COST ${CMAKE_MATCH_1})
      return()
    endif()
  endforeach()
endfunction()

function(orlix_add_test name)
  cmake_parse_arguments(ARG "BESIDE_BUILD" "SHARD_SECONDS" "SOURCES;LINKS;OWN_PROCESS" ${ARGN})
  if(NOT ARG_SHARD_SECONDS)
    set(ARG_SHARD_SECONDS 30)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  _orlix_common_settings(${name} test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORLIX_OUTPUT_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} orlix_test_support GTest::gmock)
  set(labels "")
  if(ARG_BESIDE_BUILD)
    set(labels beside_build)
    _orlix_beside_build(${name})
  endif()
  _orlix_register_gtests(${name} "${ARG_OWN_PROCESS}" ${ARG_SHARD_SECONDS} "${labels}")
endfunction()

# ctest reads the test list of every test program in the folders it runs
# from, so a program run beside the build is built with all the others of
# its folder: none of them is still being linked or listed while ctest reads.
# The folders are written to beside_build_dirs.txt for scripts/test.
function(_orlix_beside_build target)
  if(NOT TARGET orlix_beside_build_tests)
    add_custom_target(orlix_beside_build_tests)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _orlix_beside_build_finish)
  endif()
  set_property(GLOBAL APPEND PROPERTY _ORLIX_BESIDE_BUILD_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

function(_orlix_beside_build_finish)
  get_property(dirs GLOBAL PROPERTY _ORLIX_BESIDE_BUILD_DIRS)
  list(REMOVE_DUPLICATES dirs)
  set(binary_dirs "")
  foreach(dir IN LISTS dirs)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        add_dependencies(orlix_beside_build_tests ${target})
      endif()
    endforeach()
    get_property(binary_dir DIRECTORY "${dir}" PROPERTY BINARY_DIR)
    string(APPEND binary_dirs "${binary_dir}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/beside_build_dirs.txt" CONTENT "${binary_dirs}")
endfunction()

# The cases are listed after the executable is linked (again by ctest when
# that list is out of date) and registered by cmake/OrlixTestDiscovery.cmake.
function(_orlix_register_gtests target own_process shard_seconds labels)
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
    "  ${shard_seconds}\n"
    "  [==[${labels}]==]\n"
    "  [==[${base}_include.cmake]==])\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  # Listed as soon as it is linked, beside the rest of the build, rather
  # than one executable after another when ctest starts.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -DORLIX_LIST_TESTS_ONLY=ON -P "${base}_include.cmake"
    VERBATIM)
endfunction()
