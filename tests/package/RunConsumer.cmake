# Run with cmake -P: installs BUILD_DIR into WORK_DIR/prefix, configures and
# builds the consumer project CONSUMER_DIR against it, then runs its programs
# on MODEL: bodycount must print EXPECTED, and combinetwo, which merges MODEL
# into itself and reads the written result back, the lines of the list
# COMBINED_EXPECTED. Then the library example of README (its one block fenced
# as cpp, saved as my_tool.cpp) is built with the README's CMakeLists.txt
# (its one block fenced as cmake), both as they stand, as a project of their
# own against the same installation; my_tool runs beside copies of the trunk
# and the left arm of EXAMPLES_DIR and must write the file that the installed
# figmerge writes for the same merge.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake)

# readme_block(<variable> <language>)
# The text of README's one block fenced as ```<language>, without the fences.
function(readme_block variable language)
  file(READ ${README} readme)
  set(fence_open "\n```${language}\n")
  string(FIND "${readme}" "${fence_open}" start)
  string(FIND "${readme}" "${fence_open}" last REVERSE)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README} holds no ```${language} block.")
  endif()
  if(NOT last EQUAL start)
    message(FATAL_ERROR "${README} holds more than one ```${language} block.")
  endif()
  string(LENGTH "${fence_open}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${readme}" ${start} -1 block)
  string(FIND "${block}" "\n```\n" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "The ```${language} block of ${README} does not end.")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${block}" 0 ${end} block)
  set(${variable} "${block}" PARENT_SCOPE)
endfunction()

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

# The README's example, its program and its CMakeLists.txt as printed.
set(readme_project ${WORK_DIR}/readme-project)
readme_block(example_program cpp)
readme_block(example_lists cmake)
file(WRITE ${readme_project}/my_tool.cpp "${example_program}")
file(WRITE ${readme_project}/CMakeLists.txt "${example_lists}")
configure_against("the README's example" ${prefix} ${readme_project} ${WORK_DIR}/readme-build)
run("Building the README's example" ${CMAKE_COMMAND} --build ${WORK_DIR}/readme-build)

# The example reads ./torso.mdl and ./left_arm.mdl and writes ./merged.mdl;
# on success it prints nothing.
set(example_dir ${WORK_DIR}/readme-example)
file(MAKE_DIRECTORY ${example_dir})
file(COPY ${EXAMPLES_DIR}/torso.mdl ${EXAMPLES_DIR}/left_arm.mdl DESTINATION ${example_dir})
execute_process(COMMAND ${WORK_DIR}/readme-build/my_tool WORKING_DIRECTORY ${example_dir}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "The README's example my_tool ended with ${result} and printed '${output}'.")
endif()
execute_process(COMMAND ${prefix}/bin/figmerge ./torso.mdl ./left_arm.mdl 100 _L ./figmerge.mdl
                WORKING_DIRECTORY ${example_dir} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "figmerge ./torso.mdl ./left_arm.mdl 100 _L ./figmerge.mdl ended with ${result}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${example_dir}/merged.mdl ${example_dir}/figmerge.mdl
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "The README's example wrote ${example_dir}/merged.mdl, which is not the file figmerge "
                      "writes for the same merge (${example_dir}/figmerge.mdl).")
endif()
