# Run with cmake -P: installs BUILD_DIR into WORK_DIR/prefix, configures and
# builds the consumer project CONSUMER_DIR against it, then runs its programs
# on MODEL: bodycount must print EXPECTED, and combinetwo, which merges MODEL
# into itself and reads the written result back, the lines of the list
# COMBINED_EXPECTED.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake)

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

install_build_tree(${prefix})
foreach(header toolkit/strings/KtStr.h model/KaModel.h textmodel/KaModelData.h)
  if(NOT EXISTS ${prefix}/include/figmerge/${header})
    message(FATAL_ERROR "The installation lacks the header ${header}.")
  endif()
endforeach()

configure_against("the consumer" ${prefix} ${CONSUMER_DIR} ${consumer_build})
run("Building the consumer" ${CMAKE_COMMAND} --build ${consumer_build})

# Without oneTBB the package is not found, and says which package to install.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/without-tbb
                -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON
                -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
                -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "oneTBB is missing: install libtbb-dev." at)
if(result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "Configuring the consumer without oneTBB ended with ${result} and printed:\n${output}")
endif()

# expect_output(<expected output> <program> <arguments>...)
function(expect_output expected program)
  execute_process(COMMAND ${consumer_build}/${program} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "${expected}")
    string(JOIN " " command ${program} ${ARGN})
    message(FATAL_ERROR "${command} ended with ${result} and printed '${output}'${errors}, "
                        "expected '${expected}'.")
  endif()
endfunction()

expect_output("${EXPECTED}\n" bodycount ${MODEL})
list(JOIN COMBINED_EXPECTED "\n" combined_lines)
expect_output("${combined_lines}\n" combinetwo ${MODEL} ${MODEL} ${WORK_DIR}/combined.mdl)

