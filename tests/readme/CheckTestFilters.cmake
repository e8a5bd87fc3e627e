# Run with cmake -P: for every line of README that runs ctest with a -R
# filter, lists the tests of BUILD_DIR that the filter selects (ctest -N with
# the same filter, so the same matching) and fails when it selects none.

file(STRINGS ${README} lines REGEX "^[ \t]*ctest .*-R[ \t]")
if(NOT lines)
  message(FATAL_ERROR "${README} has no ctest line with -R: the check found nothing to check.")
endif()

set(failures "")
foreach(line IN LISTS lines)
  # The filter as the shell passes it: in single quotes, in double quotes or
  # bare. One test at a time, since if() evaluates every MATCHES of an OR.
  if(line MATCHES "-R[ \t]+'([^']*)'")
    set(filter "${CMAKE_MATCH_1}")
  elseif(line MATCHES "-R[ \t]+\"([^\"]*)\"")
    set(filter "${CMAKE_MATCH_1}")
  elseif(line MATCHES "-R[ \t]+([^ \t]+)")
    set(filter "${CMAKE_MATCH_1}")
  else()
    string(APPEND failures "\n  ${line}\n    has no filter after -R")
    continue()
  endif()
  execute_process(COMMAND ${CTEST_COMMAND} --test-dir ${BUILD_DIR} -N -R "${filter}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT output MATCHES "Total Tests: ([0-9]+)")
    string(APPEND failures "\n  ${line}\n    ctest -N gave no total (${result}): ${output}${errors}")
  elseif(CMAKE_MATCH_1 EQUAL 0)
    string(APPEND failures "\n  ${line}\n    matches no test of ${BUILD_DIR}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "README commands that find no test:${failures}")
endif()
