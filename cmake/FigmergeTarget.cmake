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
# The tests assign objects to themselves on purpose, which clang warns about.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND FIGMERGE_WARNINGS -Wno-self-assign-overloaded)
endif()
set(FIGMERGE_FP_FLAGS -ffp-contract=off)
set(FIGMERGE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
# The fuzz build (clang only) instruments every target for libFuzzer's coverage
# feedback; only the fuzz targets link libFuzzer itself.
if(FIGMERGE_FUZZ)
  set(FIGMERGE_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
endif()

# The thread-sanitizer build (preset tsan) checks the work that runs on
# several threads; it cannot be combined with AddressSanitizer.
if(FIGMERGE_TSAN)
  set(FIGMERGE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

function(figmerge_settings target)
  target_compile_options(${target} PRIVATE ${FIGMERGE_WARNINGS} ${FIGMERGE_FP_FLAGS})
  if(FIGMERGE_SANITIZE OR FIGMERGE_FUZZ OR FIGMERGE_TSAN)
    target_compile_options(${target} PRIVATE ${FIGMERGE_SANITIZER_FLAGS})
    # The code's tests for a sanitizer build: g++ and clang do not agree on
    # macros of their own for them.
    if(FIGMERGE_TSAN)
      target_compile_definitions(${target} PRIVATE FIGMERGE_TSAN)
    else()
      target_compile_definitions(${target} PRIVATE FIGMERGE_ASAN)
    endif()
    # Public, so that a program linking an instrumented static library also
    # links the sanitizer runtimes it needs.
    target_link_options(${target} PUBLIC ${FIGMERGE_SANITIZER_FLAGS})
  endif()
endfunction()

# figmerge_split_headers(<public variable> <private variable>)
# The one rule that keeps a library's internals out of its installation, for
# every library of the project: a header whose name ends in "Private.h" is
# the library's own, a source of it that is not installed, which only the
# library's own files (and the tests) include. Every other header is public:
# it is installed, so it declares only what the library offers its callers,
# and it includes no private header.
# Sets the two variables to the public and the private headers below the
# current folder.
function(figmerge_split_headers public_variable private_variable)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(private_headers ${headers})
  list(FILTER private_headers INCLUDE REGEX "Private\\.h$")
  list(FILTER headers EXCLUDE REGEX "Private\\.h$")
  set(${public_variable} ${headers} PARENT_SCOPE)
  set(${private_variable} ${private_headers} PARENT_SCOPE)
endfunction()

# figmerge_library(<name> DEPENDS <libs...>)
# One library per subsystem folder, made of every .cpp below that folder. Its
# public headers (figmerge_split_headers) form the library's header set,
# included by their path from the top of the tree ("toolkit/strings/KtStr.h")
# both here and once installed; the library and its headers are installed and
# exported as figmerge::<name>. Its private headers are sources of the
# library.
function(figmerge_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  figmerge_split_headers(headers private_headers)
  if(sources)
    add_library(${name} STATIC ${sources} ${private_headers})
    set(scope PUBLIC)
  else()
    # A subsystem whose code is all in headers (or not yet written).
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${headers})
  target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
  target_compile_features(${name} ${scope} cxx_std_20)
  if(sources)
    # Installed beside other libraries: libfigmerge_toolkit.a, not libtoolkit.a.
    set_target_properties(${name} PROPERTIES OUTPUT_NAME figmerge_${name})
    figmerge_settings(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY FIGMERGE_LIBRARIES ${name})
endfunction()

# figmerge_use_task_allocator(<program>)
# A merge makes and frees millions of small elements, many of them on the
# task pool's threads; the task library's allocator serves that with far
# less locking and fewer page faults than the C library's (it replaces
# malloc and free for the whole program). The sanitizer builds keep the
# sanitizers' own allocators.
function(figmerge_use_task_allocator program)
  if(NOT (FIGMERGE_SANITIZE OR FIGMERGE_FUZZ OR FIGMERGE_TSAN))
    target_link_libraries(${program} PRIVATE TBB::tbbmalloc_proxy)
  endif()
endfunction()
