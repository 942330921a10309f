# Unity build of every target that takes the shared settings
# (_orlix_common_settings: orlix_add_library, orlix_add_c_api,
# orlix_add_program, orlix_add_test and the test-support libraries).
#
# Most sources parse the same Boost, Qt, log4cplus and GoogleTest headers,
# and in a sanitizer build also compile the same inline code again; that was
# most of the build's time. With ORLIX_UNITY_BUILD, the C++ sources of a
# target are compiled in batches of ORLIX_UNITY_BATCH_SIZE, in the order the
# target lists them: a generated source per batch includes its members, and
# the members themselves are not compiled alone.
#
# Sixteen sources a batch compiled the sanitizer build in about 12% less time
# than eight, as fewer batches parse the shared headers again; larger batches
# leave fewer steps to spread over the cores and compile more again after an
# edit.
#
# The batches include their members by their path from the repository root
# (which every target has on its include path), not by absolute path: a
# source compiles to the same text in every checkout, so ccache (base_dir)
# finds it again for another work tree, and __FILE__ reads as without a
# unity build.
#
# The sources of one batch share one translation unit, so they must not both
# define a file-local name (anonymous namespace, static, test fixture) or
# leave a macro or file-scope using-declaration behind that changes the next
# source; the compiler names most such clashes as redefinitions. A test source
# may keep its helpers in a namespace of its own. A source that cannot share
# (it defines macros for the code after it, for example) is kept out of the
# batches with
#   set_source_files_properties(<source> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Sources with their own compile options, definitions or include folders,
# generated sources and C sources are compiled alone as well.
#
# A build with -DORLIX_UNITY_BUILD=OFF compiles every source alone: that is
# how a source that lacks an include shows (it may get it from the source
# before it in its batch), and it rebuilds a changed source alone.

option(ORLIX_UNITY_BUILD "Compile the C++ sources of each target in batches" OFF)
set(ORLIX_UNITY_BATCH_SIZE 16 CACHE STRING "Number of sources in one batch of the unity build")

# Marks <target> for batches; they are made once every folder has added its
# sources.
function(_orlix_unity_build target)
  if(ORLIX_UNITY_BUILD)
    set_property(GLOBAL APPEND PROPERTY _ORLIX_UNITY_TARGETS ${target})
  endif()
endfunction()

function(_orlix_unity_make_batches)
  get_property(targets GLOBAL PROPERTY _ORLIX_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    _orlix_unity_batches(${target})
  endforeach()
endfunction()
if(ORLIX_UNITY_BUILD)
  cmake_language(DEFER CALL _orlix_unity_make_batches)
endif()

# True in <result> when <path> of <target> may join a batch.
function(_orlix_unity_batchable result target path)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT path MATCHES "\\.(cpp|cc|cxx)$")
    return()
  endif()
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
  if(NOT inside)
    return()
  endif()
  foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED
      COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

function(_orlix_unity_batches target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(members)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    _orlix_unity_batchable(batchable ${target} "${path}")
    if(batchable AND NOT path IN_LIST members)
      list(APPEND members "${path}")
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()

  set(batches)
  set(index 0)
  set(batch_members)
  set(content)
  foreach(path IN LISTS members)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND batch_members "${path}")
    list(LENGTH batch_members size)
    if(size EQUAL ORLIX_UNITY_BATCH_SIZE)
      _orlix_unity_write_batch(batch ${target} "${binary_dir}" ${index} "${content}")
      list(APPEND batches "${batch}")
      math(EXPR index "${index} + 1")
      set(batch_members)
      set(content)
    endif()
  endforeach()
  if(content)
    _orlix_unity_write_batch(batch ${target} "${binary_dir}" ${index} "${content}")
    list(APPEND batches "${batch}")
  endif()

  # The members leave the target's own list (not marked header-only, as a
  # source may also belong to another target of the folder that compiles it alone).
  set(kept)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST members)
        continue()
      endif()
    endif()
    list(APPEND kept "${source}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  # GCC takes an included source for a header and warns about each test
  # class whose fixture lies in an anonymous namespace.
  set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  target_sources(${target} PRIVATE ${batches})
endfunction()

# Writes batch <index> of <target> (only when it changed, so that an
# unchanged batch is not compiled again) and gives its path in <result>.
function(_orlix_unity_write_batch result target binary_dir index includes)
  set(file "${binary_dir}/unity/${target}_${index}.cpp")
  set(content "// Batch ${index} of ${target}, generated by cmake/OrlixUnityBuild.cmake.\n${includes}")
  set(old)
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${file}" "${content}")
  endif()
  set(${result} "${file}" PARENT_SCOPE)
endfunction()
