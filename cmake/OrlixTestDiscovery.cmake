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
#
# Shards are sized by time, not by count: tests/CaseSeconds.txt holds the
# measured seconds of the slower cases (scripts/case-seconds writes it from
# a ctest log); every other case counts as a short one. Each executable gets
# as many shards as its cases need at about the target time each (an
# orlix_add_test argument), the longest cases spread first, and each shard's
# estimated seconds become its COST, so that a ctest run without a history
# of its own starts the long shards first.

set(_ORLIX_TEST_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
get_filename_component(_ORLIX_CASE_SECONDS "${CMAKE_CURRENT_LIST_DIR}/../tests/CaseSeconds.txt" ABSOLUTE)

# A case not in the table, and the start of a test process (sanitizer
# runtime, loading and relocating the libraries), in milliseconds.
set(_ORLIX_SHORT_CASE_MS 50)
set(_ORLIX_PROCESS_START_MS 1500)

# Reads the table into variables _orlix_ms_<filter name> of the caller.
macro(_orlix_read_case_seconds)
  if(EXISTS "${_ORLIX_CASE_SECONDS}")
    file(STRINGS "${_ORLIX_CASE_SECONDS}" _orlix_rows REGEX "^[0-9]")
    foreach(_orlix_row IN LISTS _orlix_rows)
      if(_orlix_row MATCHES "^([0-9]+)\\.([0-9])[0-9]* +([^ ]+)$")
        math(EXPR "_orlix_ms_${CMAKE_MATCH_3}" "${CMAKE_MATCH_1} * 1000 + ${CMAKE_MATCH_2} * 100")
      endif()
    endforeach()
  endif()
endmacro()

# Writes "<base>_cases.cmake" (one test per case) and "<base>_shards.cmake"
# (one test per shard, plus the OWN_PROCESS cases one by one) from the
# executable's own list of its cases.
function(_orlix_write_gtest_files target exe workdir base timeout environment own_process
                                  shard_seconds labels)
  _orlix_read_case_seconds()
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
  set(label_property "")
  if(NOT labels STREQUAL "")
    set(label_property " LABELS [==[${labels}]==]")
  endif()
  set(cases "")
  set(own "")
  set(shardable 0)
  set(shard_filters "")
  set(shard_ms "")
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
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${timeout} ENVIRONMENT ${env}${label_property})\n")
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
    elseif(NOT disabled)
      math(EXPR shardable "${shardable} + 1")
      set(ms ${_ORLIX_SHORT_CASE_MS})
      if(DEFINED "_orlix_ms_${filter}")
        set(ms "${_orlix_ms_${filter}}")
      endif()
      list(APPEND shard_filters "${filter}")
      list(APPEND shard_ms ${ms})
    endif()
  endforeach()

  set(shards "${own}")
  if(shardable GREATER 0)
    _orlix_plan_shards(shard_of count shard_total "${shard_ms}" ${shard_seconds})
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      set(filter "")
      set(in_shard 0)
      math(EXPR last_case "${shardable} - 1")
      foreach(k RANGE ${last_case})
        list(GET shard_of ${k} at)
        if(at EQUAL index)
          list(GET shard_filters ${k} one)
          string(APPEND filter ":${one}")
          math(EXPR in_shard "${in_shard} + 1")
        endif()
      endforeach()
      string(SUBSTRING "${filter}" 1 -1 filter)
      list(GET shard_total ${index} ms)
      math(EXPR cost "(${ms} + ${_ORLIX_PROCESS_START_MS}) / 1000 + 1")
      # A case keeps the time it had on its own; a shard gets a share more
      # for each further case, so that one hung case still ends the run.
      math(EXPR shard_timeout "${timeout} + (${in_shard} - 1) * 10")
      math(EXPR number "${index} + 1")
      set(name "${target}:${number}/${count}")
      string(APPEND shards
        "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${shard_timeout} COST ${cost} ENVIRONMENT ${env}${label_property})\n")
    endforeach()
  endif()

  file(WRITE "${base}_cases.cmake" "${cases}")
  file(WRITE "${base}_shards.cmake" "${shards}")
endfunction()

# Splits cases of the given milliseconds into shards of about
# <shard_seconds> each (at least one; a case longer than that is a shard of
# its own): the longest case first, each into the shard with the least time
# so far. Sets <shard_of> (a shard index per case, in the cases' order),
# <count> and <totals> (the milliseconds of each shard, its process start
# included).
function(_orlix_plan_shards shard_of count totals case_ms shard_seconds)
  set(sum 0)
  set(order "")
  set(k 0)
  foreach(ms IN LISTS case_ms)
    math(EXPR sum "${sum} + ${ms}")
    # Zero-padded so that a descending text sort is a numeric one.
    string(LENGTH "${ms}" digits)
    math(EXPR pad "10 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND order "${zeros}${ms}:${k}")
    math(EXPR k "${k} + 1")
  endforeach()
  math(EXPR target_ms "${shard_seconds} * 1000")
  math(EXPR n "(${sum} + ${target_ms} - 1) / ${target_ms}")
  if(n LESS 1)
    set(n 1)
  endif()
  if(n GREATER k)
    set(n ${k})
  endif()
  list(SORT order ORDER DESCENDING)

  set(load "")
  foreach(i RANGE 1 ${n})
    list(APPEND load ${_ORLIX_PROCESS_START_MS})
  endforeach()
  set(assigned "")
  foreach(item IN LISTS order)
    string(REGEX MATCH "^0*([0-9]+):([0-9]+)$" unused "${item}")
    set(ms "${CMAKE_MATCH_1}")
    if(ms STREQUAL "")
      set(ms 0)
    endif()
    set(case "${CMAKE_MATCH_2}")
    set(best 0)
    list(GET load 0 best_load)
    set(i 0)
    foreach(l IN LISTS load)
      if(l LESS best_load)
        set(best ${i})
        set(best_load ${l})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    math(EXPR best_load "${best_load} + ${ms}")
    list(REMOVE_AT load ${best})
    list(INSERT load ${best} ${best_load})
    set("shard_${case}" ${best})
  endforeach()
  math(EXPR last "${k} - 1")
  foreach(i RANGE ${last})
    list(APPEND assigned ${shard_${i}})
  endforeach()
  set(${shard_of} "${assigned}" PARENT_SCOPE)
  set(${count} ${n} PARENT_SCOPE)
  set(${totals} "${load}" PARENT_SCOPE)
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
# The build runs the include file as a script right after linking the
# executable, with ORLIX_LIST_TESTS_ONLY set: that lists the cases and writes
# the files while the build still has other steps to run beside it, and
# ctest only reads them (it lists again only when they are out of date).
macro(orlix_register_gtests target exe workdir base timeout environment own_process shard_seconds
      labels include)
  if(ORLIX_LIST_TESTS_ONLY)
    _orlix_write_gtest_files("${target}" "${exe}" "${workdir}" "${base}" "${timeout}"
      "${environment}" "${own_process}" "${shard_seconds}" "${labels}")
  elseif(NOT EXISTS "${exe}")
    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  else()
    if(NOT EXISTS "${base}_shards.cmake"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${exe}"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${include}"
       OR NOT "${base}_shards.cmake" IS_NEWER_THAN "${_ORLIX_TEST_DISCOVERY_SCRIPT}"
       OR (EXISTS "${_ORLIX_CASE_SECONDS}"
           AND NOT "${base}_shards.cmake" IS_NEWER_THAN "${_ORLIX_CASE_SECONDS}"))
      _orlix_write_gtest_files("${target}" "${exe}" "${workdir}" "${base}" "${timeout}"
        "${environment}" "${own_process}" "${shard_seconds}" "${labels}")
    endif()
    _orlix_ctest_selects_by_name(_orlix_per_case)
    if(_orlix_per_case)
      include("${base}_cases.cmake")
    else()
      include("${base}_shards.cmake")
    endif()
  endif()
endmacro()
