# Small helpers shared by the test, bench and fuzz trees.

# Adds every listed subdirectory that has a CMakeLists.txt, so each subsystem
# can bring its own tests, benchmarks or fuzzers without touching the others.
function(viewer_add_present_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The wrapper that runs a command on a private Xvfb display.
set(VIEWER_WITH_XVFB ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh CACHE INTERNAL "")

# The viewer and the files it reads at run time live together here, so that
# `cd build && ./viewer` works.
set(VIEWER_OUTPUT_DIR ${CMAKE_BINARY_DIR} CACHE INTERNAL "")
