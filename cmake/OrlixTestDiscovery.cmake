# CTest-time registration of the cases of one GoogleTest executable, used by
# orlix_add_test through the include file it generates.
#
# A full run splits each executable's cases into a few shards, one process
# each (GoogleTest's own sharding): every process pays the sanitizer
# runtime's start, the loading of Qt, Boost and log4cplus and the static
# set-up of every library, which costs more than most cases. When the ctest
# command line picks tests by name (-R, -E and their long forms), each case
# is registered on its own instead, under the name it has always had, so
# "ctest -R Suite.Case" runs exactly that case in a process of its own.
# ORLIX_TEST_PER_CASE=1 (or 0) in the environment forces either way.
#
# Cases that need a process of their own (they change process-wide state
# that a later case cannot undo) are named with OWN_PROCESS in
# orlix_add_test: they always run one per process.

set(_ORLIX_TEST_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Cases per shard; the shards of one executable run side by side.
set(_ORLIX_CASES_PER_SHARD 40)

# Writes "<base>_cases.cmake" (one test per case) and "<base>_shards.cmake"
# (one test per shard, plus the OWN_PROCESS cases one by one) from the
# executable's own list of its cases.
function(_orlix_write_gtest_files target exe workdir base timeout environment own_process)
  execute_process(
    COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    TIMEOUT 120
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${exe} failed (${result}):\n${output}\n${error}")
  endif()

  # Brackets and semicolons only occur in parameter values; keep them out of
  # the list handling below.
  string(REPLACE "[" "<osb>" output "${output}")
  string(REPLACE "]" "<csb>" output "${output}")
  string(REPLACE ";" "<sc>" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  set(env "[==[${environment}]==]")
  set(cases "")
  set(own "")
  set(own_filter "")
  set(shardable 0)
  set(suite "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      # "Suite." or "Suite/0.  # TypeParam = T"
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
      set(pretty_suite "${suite}")
      set(type_param "")
      if(line MATCHES "#")
        string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
        string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "\\1" type_param "${line}")
      endif()
      string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
      continue()
    endif()

    # "  Case" or "  Case/0  # GetParam() = value"
    string(STRIP "${line}" test)
    if(test MATCHES "#")
      string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
    else()
      set(pretty_test "${test}")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
    string(REGEX REPLACE " +#.*" "" test "${test}")
    if(type_param STREQUAL "")
      set(name "${pretty_suite}.${pretty_test}")
    else()
      set(name "${pretty_suite}.${pretty_test}<${type_param}>")
    endif()
    set(filter "${suite}.${test}")
    foreach(var name filter)
      string(REPLACE "<osb>" "[" ${var} "${${var}}")
      string(REPLACE "<csb>" "]" ${var} "${${var}}")
      string(REPLACE "<sc>" ";" ${var} "${${var}}")
    endforeach()

    string(CONCAT entry
      "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${timeout} ENVIRONMENT ${env})\n")
    set(disabled FALSE)
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      set(disabled TRUE)
      string(APPEND entry "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
    string(APPEND cases "${entry}")

    set(alone FALSE)
    foreach(pattern IN LISTS own_process)
      if(name MATCHES "^${pattern}$" OR pretty_suite MATCHES "^${pattern}$")
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      string(APPEND own "${entry}")
      string(APPEND own_filter ":${filter}")
    elseif(NOT disabled)
      math(EXPR shardable "${shardable} + 1")
    endif()
  endforeach()

  set(shards "${own}")
  if(shardable GREATER 0)
    math(EXPR count "(${shardable} + ${_ORLIX_CASES_PER_SHARD} - 1) / ${_ORLIX_CASES_PER_SHARD}")
    math(EXPR per_shard "(${shardable} + ${count} - 1) / ${count}")
    # A case keeps the time it had on its own; a shard gets a share more
    # for each further case, so that one hung case still ends the run.
    math(EXPR shard_timeout "${timeout} + (${per_shard} - 1) * 10")
    set(args "")
    if(NOT own_filter STREQUAL "")
      string(SUBSTRING "${own_filter}" 1 -1 own_filter)
      set(args " [==[--gtest_filter=-${own_filter}]==]")
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(name "${target}:${number}/${count}")
      string(APPEND shards
        "add_test([==[${name}]==] [==[${exe}]==]${args})\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${shard_timeout} COST ${per_shard}"
        " ENVIRONMENT [==[${environment};GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}]==])\n")
    endforeach()
  endif()

  file(WRITE "${base}_cases.cmake" "${cases}")
  file(WRITE "${base}_shards.cmake" "${shards}")
endfunction()

# True when this ctest run picks tests by name.
function(_orlix_ctest_selects_by_name out)
  set(${out} FALSE PARENT_SCOPE)
  if(DEFINED ENV{ORLIX_TEST_PER_CASE})
    if("$ENV{ORLIX_TEST_PER_CASE}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(NOT EXISTS "/proc/self/cmdline")
    return()
  endif()
  # The registration runs inside the ctest process itself.
  file(STRINGS "/proc/self/cmdline" args)
  foreach(arg IN LISTS args)
    if(arg MATCHES "^(-R|-E|--tests-regex|--exclude-regex)")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Called by the include file of each test executable; <include> is that file.
macro(orlix_register_gtests target exe workdir base timeout environment own_process include)
  if(NOT EXISTS "${exe}")
    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  else()
    if(NOT EXISTS "${base}_shards.cmake"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${exe}"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${include}"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${_ORLIX_TEST_DISCOVERY_SCRIPT}")
      _orlix_write_gtest_files("${target}" "${exe}" "${workdir}" "${base}" "${timeout}"
        "${environment}" "${own_process}")
    endif()
    _orlix_ctest_selects_by_name(_orlix_per_case)
    if(_orlix_per_case)
      include("${base}_cases.cmake")
    else()
      include("${base}_shards.cmake")
    endif()
  endif()
endmacro()
