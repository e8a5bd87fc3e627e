# What the build needs from the machine, checked at configure time.
#
# A dependency is looked for quietly, then handed to figmerge_require, so
# that a missing one ends the configuration with one line that names it and
# the Debian package that brings it, not with the words of the find command:
#
#   find_path(FAST_FLOAT_INCLUDE_DIR fast_float/fast_float.h)
#   figmerge_require(fast_float libfast-float-dev FAST_FLOAT_INCLUDE_DIR)

# figmerge_require(<what> <debian package> <variable>)
# Ends the configuration with "<what> is missing: install <debian package>."
# unless <variable> holds a true value (a found path or a <Name>_FOUND).
function(figmerge_require what package variable)
  if(NOT ${variable})
    message(FATAL_ERROR "${what} is missing: install ${package}.")
  endif()
endfunction()
