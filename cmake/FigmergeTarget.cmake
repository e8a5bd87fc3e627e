# Common compile settings for every target of the project.
#
# Single-precision results must be the same on every build, so floating-point
# contraction is off and no fast-math flag is ever used.

set(FIGMERGE_WARNINGS -Wall -Wextra -Wformat=2)
# g++ 12 reports a false -Wrestrict overlap inside std::string's operator+ when
# optimising (a known fault of that compiler's range analysis, not of the
# code); it is silenced for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND FIGMERGE_WARNINGS -Wno-restrict)
endif()
set(FIGMERGE_FP_FLAGS -ffp-contract=off)
set(FIGMERGE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(figmerge_settings target)
  target_compile_options(${target} PRIVATE ${FIGMERGE_WARNINGS} ${FIGMERGE_FP_FLAGS})
  if(FIGMERGE_SANITIZE)
    target_compile_options(${target} PRIVATE ${FIGMERGE_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${FIGMERGE_SANITIZER_FLAGS})
  endif()
endfunction()

# figmerge_library(<name> DEPENDS <libs...>)
# One library per subsystem folder, made of every .cpp below that folder.
function(figmerge_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A subsystem whose code is all in headers (or not yet written).
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  figmerge_settings(${name})
endfunction()
