# Small helpers shared by the libraries and the test, bench and fuzz trees.
# Everything here is a normal variable, a function or a property of our own:
# nothing lands in the cache of a project that adds this one as a subproject.

# Declares one of the project's libraries: the static library viewer_NAME,
# seen by everyone else as viewer::NAME, in the build tree and in the
# installed package alike. Its public headers live under include/viewer/NAME/
# and are included as <viewer/NAME/Header.h>; its own sources may include them
# by their short names. The library is installed and exported with its
# headers and gets a pkg-config file viewer-NAME.pc (cmake/Install.cmake).
function(viewer_add_library name)
  add_library(viewer_${name} STATIC ${ARGN})
  add_library(viewer::${name} ALIAS viewer_${name})
  # Position-independent, so a consumer may link it into a shared library.
  set_target_properties(viewer_${name} PROPERTIES EXPORT_NAME ${name} POSITION_INDEPENDENT_CODE ON)
  target_compile_features(viewer_${name} PUBLIC cxx_std_17)
  target_include_directories(viewer_${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include/viewer/${name})
  set_property(GLOBAL APPEND PROPERTY VIEWER_LIBRARIES ${name})
  set_property(TARGET viewer_${name} PROPERTY VIEWER_HEADERS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()

# Says once, on the console, that a part is off and why: one line
# "viewer: WHAT is off: REASON", which scripts/test.sh and scripts/run.sh
# look for.
function(viewer_say_off what reason)
  message(NOTICE "viewer: ${what} is off: ${reason}")
endfunction()

# Says so for an optional part and turns its option off for the rest of this
# directory's configure run. The cached choice is left as it was, so
# installing the missing package and configuring again brings the part back.
macro(viewer_switch_off option reason)
  viewer_say_off(${option} "${reason}")
  set(${option} OFF)
endmacro()

# The wrapper that runs a command on a private Xvfb display.
set(VIEWER_WITH_XVFB ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh)

# The viewer and the files it reads at run time live together here, so that
# `cd build && ./viewer` works. This project's own build folder, never the
# root of a project that adds this one as a subproject.
set(VIEWER_OUTPUT_DIR ${PROJECT_BINARY_DIR})
set(VIEWER_GRID_BMP ${VIEWER_OUTPUT_DIR}/grid512.bmp)
