# Run with cmake -P: for every line of README that runs ctest with a -R
# filter, lists the tests of BUILD_DIR that the filter selects (ctest -N with
# the same filter, so the same matching) and fails when it selects none.
#
# ctest writes Testing/Temporary/LastTest.log in the tree it lists, even for
# -N, and this check runs while the test command runs in BUILD_DIR: listing
# there would replace that run's log with a few lines. So the listing runs in
# a scratch tree that holds copies of BUILD_DIR's CTestTestfile.cmake files;
# the test lists they include are named by absolute paths and read in place.

file(STRINGS ${README} lines REGEX "^[ \t]*ctest .*-R[ \t]")
if(NOT lines)
  message(FATAL_ERROR "${README} has no ctest line with -R: the check found nothing to check.")
endif()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(scratch "$ENV{TMPDIR}/readme-test-list")
else()
  set(scratch "${BUILD_DIR}/readme-test-list")
endif()
set(build_log "${BUILD_DIR}/Testing/Temporary/LastTest.log")
set(log_before "")
if(EXISTS "${build_log}")
  file(READ "${build_log}" log_before)
endif()
file(REMOVE_RECURSE "${scratch}")
file(GLOB_RECURSE test_files RELATIVE "${BUILD_DIR}" "${BUILD_DIR}/CTestTestfile.cmake" "${BUILD_DIR}/*/CTestTestfile.cmake")
foreach(test_file IN LISTS test_files)
  get_filename_component(test_dir "${scratch}/${test_file}" DIRECTORY)
  file(COPY "${BUILD_DIR}/${test_file}" DESTINATION "${test_dir}")
endforeach()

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
  execute_process(COMMAND ${CTEST_COMMAND} --test-dir ${scratch} -N -R "${filter}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT output MATCHES "Total Tests: ([0-9]+)")
    string(APPEND failures "\n  ${line}\n    ctest -N gave no total (${result}): ${output}${errors}")
  elseif(CMAKE_MATCH_1 EQUAL 0)
    string(APPEND failures "\n  ${line}\n    matches no test of ${BUILD_DIR}")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
set(log_after "")
if(EXISTS "${build_log}")
  file(READ "${build_log}" log_after)
endif()
if(failures)
  message(FATAL_ERROR "README commands that find no test:${failures}")
endif()
# The run going on only adds to its log while this check runs, so what the
# log held before the listing must still be its start.
string(FIND "${log_after}" "${log_before}" log_start)
if(NOT log_start EQUAL 0)
  message(FATAL_ERROR "Listing the tests rewrote ${build_log}, the log of the test run that is going on.")
endif()
