# The combine tool's tests run the built figmerge program: they learn its
# path from a compile definition and are built after it.
if(TARGET tools_figmerge_tests AND TARGET figmerge)
  target_compile_definitions(tools_figmerge_tests PRIVATE FIGMERGE_PROGRAM="$<TARGET_FILE:figmerge>")
  add_dependencies(tools_figmerge_tests figmerge)
endif()
if(TARGET tools_figmerge_tests)
  target_compile_definitions(tools_figmerge_tests PRIVATE FIGMERGE_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()
