# The README's one-test commands must find a test: each ctest line with -R
# is matched against the tests registered in this build tree.
add_test(NAME readme.TestFiltersMatchRegisteredTests
         COMMAND ${CMAKE_COMMAND}
                 -DREADME=${PROJECT_SOURCE_DIR}/README.md
                 -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DCTEST_COMMAND=${CMAKE_CTEST_COMMAND}
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckTestFilters.cmake)
set_tests_properties(readme.TestFiltersMatchRegisteredTests PROPERTIES ENVIRONMENT "${FIGMERGE_TEST_ENV}")
