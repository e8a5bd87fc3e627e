# Installs the build tree into a scratch prefix, then configures, builds and
# runs the consumer project of this folder, and the README's library example
# with the README's CMakeLists.txt, against that installation.
add_test(NAME package.ConsumerBuildsAgainstTheInstalledTree
         COMMAND ${CMAKE_COMMAND}
                 -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DCONSUMER_DIR=${CMAKE_CURRENT_LIST_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                 -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DMODEL=${CMAKE_CURRENT_LIST_DIR}/../data/textmodel/minimal.mdl
                 -DEXPECTED=1
                 "-DCOMBINED_EXPECTED=plate 1;plate_B 101"
                 -DEXAMPLES_DIR=${PROJECT_SOURCE_DIR}/examples
                 -DREADME=${PROJECT_SOURCE_DIR}/README.md
                 -P ${CMAKE_CURRENT_LIST_DIR}/RunConsumer.cmake)
set_tests_properties(package.ConsumerBuildsAgainstTheInstalledTree PROPERTIES
                     ENVIRONMENT "${FIGMERGE_TEST_ENV}" TIMEOUT 300)

# Installs the build tree into a scratch prefix of its own, holds the
# installed headers against the tree's public ones, and compiles each
# installed header alone. Its build spreads some 140 compilations over the
# cores itself, so it runs while no other test does: beside the other tests
# on one core it ran out of its time.
add_test(NAME package.InstalledHeadersAreThePublicOnesAndEachCompilesAlone
         COMMAND ${CMAKE_COMMAND}
                 -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DHEADERS_DIR=${CMAKE_CURRENT_LIST_DIR}/headers
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-headers
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                 -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -P ${CMAKE_CURRENT_LIST_DIR}/RunHeaders.cmake)
set_tests_properties(package.InstalledHeadersAreThePublicOnesAndEachCompilesAlone PROPERTIES
                     ENVIRONMENT "${FIGMERGE_TEST_ENV}" TIMEOUT 600 RUN_SERIAL TRUE)
