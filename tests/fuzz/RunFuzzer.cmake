# Runs the fuzzer of test NAME for SECONDS on a fresh copy of the seed corpus; fails on any
# crash, sanitizer report or broken invariant (the fuzzer then exits with a non-zero code).
file(REMOVE_RECURSE "${CORPUS}")
file(MAKE_DIRECTORY "${CORPUS}" "${ARTIFACTS}")
execute_process(COMMAND "${SEEDS}" "${CORPUS}" RESULT_VARIABLE seedResult)
if(NOT seedResult EQUAL 0)
  message(FATAL_ERROR "writing the seed corpus failed: ${seedResult}")
endif()
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -print_final_stats=1 -artifact_prefix=${ARTIFACTS} "${CORPUS}"
  RESULT_VARIABLE fuzzResult)
if(NOT fuzzResult EQUAL 0)
  message(FATAL_ERROR "the fuzzer of ${NAME} stopped with ${fuzzResult}; see ${ARTIFACTS}")
endif()
