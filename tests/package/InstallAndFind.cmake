# Installs the libraries into a fresh prefix, then builds and runs an outside
# consumer against it twice: through find_package(viewer) and through the
# pkg-config files.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
set(build ${WORK}/build)
set(prefix ${WORK}/prefix)

install_libraries(${build} ${prefix})
# The library folder that build chose (GNUInstallDirs), whatever the tree running the test chose.
file(STRINGS ${build}/CMakeCache.txt libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" libdir "${libdir}")

set(libraries util math image)
set(modules viewer-util viewer-math viewer-image)
if(EXPECT_FONT)
  list(APPEND libraries font glad glutil)
  # The font's module alone brings glad's, as its target does.
  list(APPEND modules viewer-font)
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
run(${WORK}/consumer/own_names)

# A component that is not one of the libraries fails the search and is named.
file(WRITE ${WORK}/unknown/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(unknown LANGUAGES CXX)
find_package(viewer 0.3 CONFIG REQUIRED COMPONENTS image nosuchlibrary)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/unknown -B ${WORK}/unknown/build
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "no component 'nosuchlibrary'")
  message(FATAL_ERROR "an unknown component was not refused by name (${status}):\n${out}")
endif()

# pkg-config
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed to try the installed .pc files")
endif()
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${libdir}/pkgconfig
    ${PKG_CONFIG} --cflags --libs ${modules})
# Nothing but include folders and libraries may reach a user's build.
separate_arguments(words UNIX_COMMAND "${run_output}")
foreach(word IN LISTS words)
  if(NOT word MATCHES "^-[IlL]")
    message(FATAL_ERROR "pkg-config passes '${word}' on to users: ${run_output}")
  endif()
endforeach()
separate_arguments(flags UNIX_COMMAND "${run_output}")
set(defines "")
if(EXPECT_FONT)
  set(defines -DCONSUMER_WITH_FONT)
endif()
run(${CXX} -std=c++17 ${defines} ${CMAKE_CURRENT_LIST_DIR}/consumer/main.cpp -o ${WORK}/consumer-pc
    ${flags})
run(${WORK}/consumer-pc ${WORK}/pkg-config.bmp)
message(STATUS "pkg-config: ${run_output}")
