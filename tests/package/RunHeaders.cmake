# Run with cmake -P: installs BUILD_DIR into WORK_DIR/prefix, checks that the
# headers installed below include/figmerge are exactly the public headers of
# the library folders of SOURCE_DIR (every header whose name does not end in
# "Private.h"), then builds the project HEADERS_DIR against the installation,
# which compiles each installed header on its own.
include(${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
install_build_tree(${prefix})

set(public_headers)
foreach(folder toolkit math model textmodel tools/figmerge animation)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND public_headers ${headers})
endforeach()
list(FILTER public_headers EXCLUDE REGEX "Private\\.h$")
file(GLOB_RECURSE installed_headers RELATIVE ${prefix}/include/figmerge ${prefix}/include/figmerge/*)
if(NOT installed_headers)
  message(FATAL_ERROR "The installation holds nothing below include/figmerge.")
endif()

set(not_public ${installed_headers})
list(REMOVE_ITEM not_public ${public_headers})
set(not_installed ${public_headers})
list(REMOVE_ITEM not_installed ${installed_headers})
if(not_public OR not_installed)
  string(REPLACE ";" "\n  " not_public "${not_public}")
  string(REPLACE ";" "\n  " not_installed "${not_installed}")
  message(FATAL_ERROR "Installed, though not a public header of the tree:\n  ${not_public}\n"
                      "Public, though not installed:\n  ${not_installed}")
endif()

configure_against("the header project" ${prefix} ${HEADERS_DIR} ${WORK_DIR}/build
                  -DFIGMERGE_INCLUDE_DIR=${prefix}/include/figmerge)
run("Compiling each installed header alone" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
