include_guard(GLOBAL)

# Tests that every C API library gets, each taking the library and its files
# as arguments:
#
#   orlix_add_c_api_c99_test(<library> HEADER <header> SOURCE <c file> [ARGS ...])
#       The public header alone, and a C program on it, compile as C99 with
#       -Wall -Wextra -pedantic -Werror and link against the library; a test
#       runs the program with ARGS and expects exit code 0.
#   orlix_add_c_api_exports_test(<library> SYMBOLS <file>)
#       `nm -D --defined-only` of the library shows exactly the names listed
#       in the file, one a line.
#   orlix_add_c_api_python_test(<library> SCRIPT <script> [ARGS ...])
#       Debian's python3 runs the ctypes script with the library's path and
#       ARGS as arguments and expects exit code 0.
#   orlix_add_install_test(<name> PROJECT <folder> [ARGS ...])
#       Installs the build tree into a temporary prefix, finds no private
#       header there, configures, builds and runs the outside CMake project
#       in <folder> against it (its programs are run by the project's own
#       "orlix_run_all" target) and passes ARGS to its configuration as
#       -D definitions (NAME=VALUE).
#   orlix_add_readme_c_test(<name> README <file> HEADERS <header>...)
#       Every C block of the Markdown file compiles as C99 with -Wall -Wextra
#       -pedantic -Werror against the given C API headers: a block that
#       defines main as it stands, any other inside a function after all the
#       headers (tests/support/c_api/readme_c_samples.py).

set(_orlix_c_api_test_dir "${CMAKE_CURRENT_LIST_DIR}")

find_program(ORLIX_NM nm REQUIRED)
# Debian's interpreter, not one that a user put first on the path.
find_program(ORLIX_PYTHON3 python3 HINTS /usr/bin NO_DEFAULT_PATH)
if(NOT ORLIX_PYTHON3)
  find_program(ORLIX_PYTHON3 python3 REQUIRED)
endif()

# The same instrumentation as the tree, for programs built outside it.
set(ORLIX_SANITIZER_FLAGS "")
if(ORLIX_SANITIZE)
  set(ORLIX_SANITIZER_FLAGS "-fsanitize=address,undefined -fno-omit-frame-pointer")
elseif(ORLIX_TSAN)
  set(ORLIX_SANITIZER_FLAGS "-fsanitize=thread -fno-omit-frame-pointer")
endif()

# A program that is not itself instrumented (python3) loads an instrumented
# library only with the sanitizer runtimes preloaded.
function(_orlix_sanitizer_preload result)
  set(preload "")
  if(ORLIX_SANITIZE)
    set(runtimes libasan.so libubsan.so)
  elseif(ORLIX_TSAN)
    set(runtimes libtsan.so)
  endif()
  foreach(runtime ${runtimes})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND preload "${path}")
  endforeach()
  list(JOIN preload ":" preload)
  set(${result} "${preload}" PARENT_SCOPE)
endfunction()

function(orlix_add_c_api_c99_test library)
  cmake_parse_arguments(ARG "" "HEADER;SOURCE" "ARGS" ${ARGN})
  set(strict -Wall -Wextra -pedantic -Werror)
  set(alone "${CMAKE_CURRENT_BINARY_DIR}/${library}_header_alone.c")
  file(WRITE "${alone}" "#include \"${ARG_HEADER}\"\nint main(void) { return 0; }\n")
  foreach(kind header_alone program)
    set(target ${library}_c99_${kind})
    if(kind STREQUAL "header_alone")
      add_executable(${target} "${alone}")
    else()
      add_executable(${target} "${ARG_SOURCE}")
    endif()
    set_target_properties(${target} PROPERTIES
      C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
      RUNTIME_OUTPUT_DIRECTORY "${ORLIX_OUTPUT_DIR}"
      BUILD_RPATH "$ORIGIN")
    target_compile_options(${target} PRIVATE ${strict})
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
  add_test(NAME ${library}.C99Program COMMAND ${library}_c99_program ${ARG_ARGS})
  set_tests_properties(${library}.C99Program PROPERTIES
    TIMEOUT 300 ENVIRONMENT "${ORLIX_TEST_ENVIRONMENT}")
  orlix_test_cost(${library}.C99Program)
endfunction()

function(orlix_add_c_api_exports_test library)
  cmake_parse_arguments(ARG "" "SYMBOLS" "" ${ARGN})
  add_test(NAME ${library}.ExportedNames
    COMMAND ${CMAKE_COMMAND} -DNM=${ORLIX_NM} -DLIBRARY=$<TARGET_FILE:${library}>
      -DSYMBOLS=${ARG_SYMBOLS} -P "${_orlix_c_api_test_dir}/CheckExports.cmake")
endfunction()

function(orlix_add_c_api_python_test library)
  cmake_parse_arguments(ARG "" "SCRIPT" "ARGS" ${ARGN})
  _orlix_sanitizer_preload(preload)
  set(environment ${ORLIX_TEST_ENVIRONMENT})
  if(preload)
    # Leaks of the interpreter itself are none of the library's.
    list(FILTER environment EXCLUDE REGEX "^ASAN_OPTIONS=")
    list(APPEND environment "LD_PRELOAD=${preload}"
      "ASAN_OPTIONS=halt_on_error=1:detect_leaks=0")
  endif()
  add_test(NAME ${library}.Python
    COMMAND ${ORLIX_PYTHON3} "${ARG_SCRIPT}" $<TARGET_FILE:${library}> ${ARG_ARGS})
  set_tests_properties(${library}.Python PROPERTIES
    TIMEOUT 300 ENVIRONMENT "${environment}")
  orlix_test_cost(${library}.Python)
endfunction()

function(orlix_add_install_test name)
  cmake_parse_arguments(ARG "" "PROJECT" "ARGS" ${ARGN})
  set(definitions "")
  foreach(arg ${ARG_ARGS})
    list(APPEND definitions "-D${arg}")
  endforeach()
  add_test(NAME ${name}
    COMMAND bash "${_orlix_c_api_test_dir}/install_test.sh"
      "${CMAKE_BINARY_DIR}" "${ARG_PROJECT}" "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}"
      "${ORLIX_SANITIZER_FLAGS}" ${definitions})
  # Sanitizer options as for every test; the outside build itself is not
  # run under them.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 900 ENVIRONMENT "${ORLIX_TEST_ENVIRONMENT}")
  orlix_test_cost(${name})
endfunction()

function(orlix_add_readme_c_test name)
  cmake_parse_arguments(ARG "" "README" "HEADERS" ${ARGN})
  set(headers "")
  foreach(header ${ARG_HEADERS})
    list(APPEND headers --header "${header}")
  endforeach()
  add_test(NAME ${name}
    COMMAND ${ORLIX_PYTHON3} "${_orlix_c_api_test_dir}/readme_c_samples.py"
      "${CMAKE_C_COMPILER}" "${ARG_README}" "${CMAKE_CURRENT_BINARY_DIR}/${name}"
      "-I${PROJECT_SOURCE_DIR}" "-I${ORLIX_GENERATED_INCLUDE_DIR}" ${headers})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
