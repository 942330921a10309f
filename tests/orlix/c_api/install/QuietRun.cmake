# Runs PROGRAM with the argument ARGUMENT and fails unless it exits with 0
# and, with QUIET set, writes nothing to stderr; run with cmake -P.
execute_process(COMMAND "${PROGRAM}" "${ARGUMENT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}:\n${err}")
endif()
if(QUIET AND NOT err STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} wrote to stderr:\n${err}")
endif()
