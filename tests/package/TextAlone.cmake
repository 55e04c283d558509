# The text library as a user with another renderer takes it, on a machine without GL: the
# checkout configured with OpenGL, GLFW and glad hidden and installed, then a program that uses
# viewer::text alone (tests/package/text_consumer: a font of each format loaded with its page, a
# paragraph laid out) built with find_package(viewer COMPONENTS text), with pkg-config
# viewer-text, and with the checkout as a subproject. Each program runs, and ldd finds no
# libGL, libX11 or libglfw in it.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
set(build ${WORK}/build)
set(prefix ${WORK}/prefix)
set(consumer ${CMAKE_CURRENT_LIST_DIR}/text_consumer)
set(without_gl -DVIEWER_GLAD_EXECUTABLE=${WORK}/no-glad -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON)

# Fails when the program needs a GL or X library, or does not run cleanly.
function(run_without_gl program)
  run(${program})
  message(STATUS "${program}: ${run_output}")
  run(ldd ${program})
  if(run_output MATCHES "(libGL|libEGL|libOpenGL|libGLX|libX11|libglfw)[^ ]*")
    message(FATAL_ERROR "${program} needs ${CMAKE_MATCH_0}:\n${run_output}")
  endif()
endfunction()

configure(${SOURCE} ${build} ${without_gl} -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF
          -DVIEWER_INSTALL=ON -DCMAKE_INSTALL_PREFIX=${WORK}/unused)
if(NOT run_output MATCHES "VIEWER_FONT is off" OR run_output MATCHES "VIEWER_TEXT is off")
  message(FATAL_ERROR "without GL the text library alone should be built:\n${run_output}")
endif()
build(${build})
run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
file(STRINGS ${build}/CMakeCache.txt libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" libdir "${libdir}")
foreach(file include/viewer/text/FontData.h include/viewer/text/TextLayout.h
             ${libdir}/libviewer_text.a ${libdir}/pkgconfig/viewer-text.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# find_package(viewer COMPONENTS text)
configure(${consumer} ${WORK}/found -DCMAKE_PREFIX_PATH=${prefix})
build(${WORK}/found)
run_without_gl(${WORK}/found/text_consumer)

# pkg-config viewer-text
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed to try the installed .pc files")
endif()
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${libdir}/pkgconfig
    ${PKG_CONFIG} --cflags --libs viewer-text)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run(${CXX} -std=c++17 ${consumer}/main.cpp -o ${WORK}/text_consumer_pc ${flags})
run_without_gl(${WORK}/text_consumer_pc)

# The checkout as a subproject
configure(${consumer} ${WORK}/sub -DVIEWER_SOURCE=${SOURCE} ${without_gl})
build(${WORK}/sub)
run_without_gl(${WORK}/sub/text_consumer)
