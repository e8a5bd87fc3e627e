# What the package tests' scripts share (each run with cmake -P): running a
# step, installing the build tree into a scratch prefix, and configuring a
# project against that installation alone.

# run(<what> <command>...)
# Runs the command; a failure ends the script with what failed and its output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

# install_build_tree(<prefix>)
# Installs BUILD_DIR into the prefix.
function(install_build_tree prefix)
  run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endfunction()

# configure_against(<what> <prefix> <source dir> <build dir> [<argument>...])
# Configures the project against the installation in prefix. Only that
# installation may satisfy find_package: no package registry, no system
# prefix.
function(configure_against what prefix source build)
  run("Configuring ${what}" ${CMAKE_COMMAND} -S ${source} -B ${build}
      -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
      -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF ${ARGN})
endfunction()
