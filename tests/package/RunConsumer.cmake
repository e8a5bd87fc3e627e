# Run with cmake -P: installs BUILD_DIR into WORK_DIR/prefix, configures and
# builds the consumer project CONSUMER_DIR against it, then runs its programs
# on MODEL: bodycount must print EXPECTED, and combinetwo, which merges MODEL
# into itself and reads the written result back, the lines of the list
# COMBINED_EXPECTED. readme_example, the library example of README.md, runs
# beside copies of the trunk and the left arm of EXAMPLES_DIR and must write
# the file that the installed figmerge writes for the same merge.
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

# The libraries need nothing beyond the C and C++ standard libraries: the
# package is found where oneTBB cannot be.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/without-tbb
                -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON
                -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
                -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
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

# The README's example reads ./torso.mdl and ./left_arm.mdl and writes
# ./merged.mdl; on success it prints nothing.
set(example_dir ${WORK_DIR}/readme-example)
file(MAKE_DIRECTORY ${example_dir})
file(COPY ${EXAMPLES_DIR}/torso.mdl ${EXAMPLES_DIR}/left_arm.mdl DESTINATION ${example_dir})
execute_process(COMMAND ${consumer_build}/readme_example WORKING_DIRECTORY ${example_dir}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "readme_example ended with ${result} and printed '${output}'.")
endif()
execute_process(COMMAND ${prefix}/bin/figmerge ./torso.mdl ./left_arm.mdl 100 _L ./figmerge.mdl
                WORKING_DIRECTORY ${example_dir} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "figmerge ./torso.mdl ./left_arm.mdl 100 _L ./figmerge.mdl ended with ${result}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${example_dir}/merged.mdl ${example_dir}/figmerge.mdl
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "readme_example wrote ${example_dir}/merged.mdl, which is not the file figmerge "
                      "writes for the same merge (${example_dir}/figmerge.mdl).")
endif()
