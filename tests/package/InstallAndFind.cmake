# Installs the libraries into a fresh prefix, then builds and runs an outside
# consumer against it twice: through find_package(viewer) and through the
# pkg-config files.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
set(build ${WORK}/build)
set(prefix ${WORK}/prefix)

# The prefix given here is never used: the installed tree must work wherever
# it is put.
configure(${SOURCE} ${build} -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF
          -DVIEWER_INSTALL=ON -DCMAKE_INSTALL_PREFIX=${WORK}/unused)
build(${build})
run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
# The library folder that build chose (GNUInstallDirs), whatever the tree running the test chose.
file(STRINGS ${build}/CMakeCache.txt libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" libdir "${libdir}")

set(libraries util math image)
set(modules viewer-util viewer-math viewer-image)
if(EXPECT_FONT)
  list(APPEND libraries font glad glutil)
  list(APPEND modules viewer-font viewer-glad)
endif()
set(expected
    ${libdir}/cmake/viewer/viewerConfig.cmake ${libdir}/cmake/viewer/viewerConfigVersion.cmake
    include/viewer/util/Tokenizer.h include/viewer/math/Matrices.h include/viewer/math/Vectors.h
    include/viewer/image/Bmp.h share/doc/viewer/LICENSE)
foreach(library IN LISTS libraries)
  list(APPEND expected ${libdir}/libviewer_${library}.a ${libdir}/pkgconfig/viewer-${library}.pc)
endforeach()
if(EXPECT_FONT)
  list(APPEND expected include/viewer/font/BitmapFontData.h include/viewer/glad/glad/gl.h)
  file(GLOB notices RELATIVE ${SOURCE}/font ${SOURCE}/font/*LICENSE*)
  foreach(notice IN LISTS notices)
    list(APPEND expected share/doc/viewer/${notice})
  endforeach()
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
file(GLOB_RECURSE private_headers ${prefix}/include/viewer/font/CurrentContext.h)
if(private_headers)
  message(FATAL_ERROR "a private header was installed: ${private_headers}")
endif()

# find_package
configure(${CMAKE_CURRENT_LIST_DIR}/consumer ${WORK}/consumer -DCMAKE_PREFIX_PATH=${prefix}
          -DWITH_FONT=${EXPECT_FONT})
build(${WORK}/consumer)
run(${WORK}/consumer/consumer ${WORK}/cmake.bmp)
message(STATUS "find_package: ${run_output}")

# pkg-config
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed to try the installed .pc files")
endif()
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${libdir}/pkgconfig
    ${PKG_CONFIG} --cflags --libs ${modules})
# The math's inline operations must round as the library does, here as with find_package.
if(NOT run_output MATCHES " -ffp-contract=off")
  message(FATAL_ERROR "pkg-config gives no -ffp-contract=off for viewer-math: ${run_output}")
endif()
separate_arguments(flags UNIX_COMMAND "${run_output}")
set(defines "")
if(EXPECT_FONT)
  set(defines -DCONSUMER_WITH_FONT)
endif()
run(${CXX} -std=c++17 ${defines} ${CMAKE_CURRENT_LIST_DIR}/consumer/main.cpp -o ${WORK}/consumer-pc
    ${flags})
run(${WORK}/consumer-pc ${WORK}/pkg-config.bmp)
message(STATUS "pkg-config: ${run_output}")
