# The combine tool's tests run the built figmerge program: they learn its
# path from a compile definition and are built after it.
if(TARGET tools_figmerge_tests AND TARGET figmerge)
  target_compile_definitions(tools_figmerge_tests PRIVATE FIGMERGE_PROGRAM="$<TARGET_FILE:figmerge>")
  add_dependencies(tools_figmerge_tests figmerge)
endif()
if(TARGET tools_figmerge_tests)
  target_compile_definitions(tools_figmerge_tests PRIVATE FIGMERGE_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()

# The figmerge program on the failing heap of the allocation-failure tests:
# the program's own sources with the failing heap, steered by the
# environment (support/FailingHeap.cpp).
if(TARGET tools_figmerge_tests AND TARGET figmerge AND NOT FIGMERGE_TSAN)
  add_executable(figmerge_failing_heap ${PROJECT_SOURCE_DIR}/tools/figmerge/main.cpp
                 ${PROJECT_SOURCE_DIR}/tools/figmerge/programHeap.cpp ${FIGMERGE_FAILING_HEAP})
  target_include_directories(figmerge_failing_heap PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(figmerge_failing_heap PRIVATE figmerge_tool)
  figmerge_settings(figmerge_failing_heap)
  target_compile_definitions(tools_figmerge_tests PRIVATE
                             FIGMERGE_FAILING_HEAP_PROGRAM="$<TARGET_FILE:figmerge_failing_heap>")
  add_dependencies(tools_figmerge_tests figmerge_failing_heap)
endif()
