# Small helpers shared by the libraries and the test, bench and fuzz trees.

# Declares one of the project's libraries: the target viewer_NAME, seen by
# everyone else as viewer::NAME. Its public headers live under
# include/viewer/NAME/ and are included as <viewer/NAME/Header.h>; its own
# sources may include them by their short names.
function(viewer_add_library name)
  add_library(viewer_${name} ${ARGN})
  add_library(viewer::${name} ALIAS viewer_${name})
  set_target_properties(viewer_${name} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(viewer_${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include/viewer/${name})
endfunction()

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
