# Fails when a source file of the project includes a system header that
# glibc 2.36 (Debian 12, the oldest platform the project builds on) declares
# without C linkage: included from C++, its functions get C++ names that libc
# does not have, and the link fails there while it passes on a later glibc.
# Such a function is called through syscall() instead.
#   cmake -DSOURCE_DIR=<tree> -P NoHeaderWithoutCLinkage.cmake
set(headers_without_c_linkage sys/pidfd.h thread_db.h)

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  ${SOURCE_DIR}/toolkit/*.h ${SOURCE_DIR}/toolkit/*.cpp
  ${SOURCE_DIR}/math/*.h ${SOURCE_DIR}/math/*.cpp
  ${SOURCE_DIR}/model/*.h ${SOURCE_DIR}/model/*.cpp
  ${SOURCE_DIR}/textmodel/*.h ${SOURCE_DIR}/textmodel/*.cpp
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp
  ${SOURCE_DIR}/animation/*.h ${SOURCE_DIR}/animation/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp
  ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "No source files below ${SOURCE_DIR}.")
endif()

set(found "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    foreach(header ${headers_without_c_linkage})
      string(REPLACE "." "\\." pattern "${header}")
      if(line MATCHES "<${pattern}>")
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(APPEND found "\n  ${name}: <${header}>")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Included system headers that glibc 2.36 declares without C linkage:${found}")
endif()
