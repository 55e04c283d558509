# What `cmake --install` puts under the prefix:
#   include/viewer/<library>/    the libraries' public headers
#   include/viewer/glad/         glad's headers (<glad/gl.h>), for whoever loads GL for the font
#   lib/libviewer_<library>.a    the static libraries, glad's as libviewer_glad.a
#   lib/cmake/viewer/            the package: find_package(viewer CONFIG) gives viewer::<library>
#   lib/pkgconfig/viewer-<library>.pc
#   bin/viewer, bin/<tool>       the viewer and the tools that were built
#   share/viewer/grid512.bmp     the viewer's texture; the viewer reads it from its working folder
#   share/doc/viewer/            the licence, and the embedded font face's notice
include(CMakePackageConfigHelpers)

set(VIEWER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/viewer)
set(VIEWER_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_property(VIEWER_EXPORTED GLOBAL PROPERTY VIEWER_LIBRARIES)
if(TARGET viewer_glad)
  list(APPEND VIEWER_EXPORTED glad)
  install(DIRECTORY ${VIEWER_GLAD_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/viewer/glad)
endif()

foreach(library IN LISTS VIEWER_EXPORTED)
  install(TARGETS viewer_${library} EXPORT viewerTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  get_property(headers TARGET viewer_${library} PROPERTY VIEWER_HEADERS_DIR)
  if(headers)
    install(DIRECTORY ${headers}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

# ---- CMake package -------------------------------------------------------

install(EXPORT viewerTargets NAMESPACE viewer:: DESTINATION ${VIEWER_CMAKE_DIR})

# The outside packages the libraries link (the font's pugixml): the package config finds them
# again for its users (find_dependency), each once.
set(VIEWER_DEPENDENCIES "")
foreach(library IN LISTS VIEWER_EXPORTED)
  get_property(packages TARGET viewer_${library} PROPERTY VIEWER_PACKAGE_DEPENDENCIES)
  list(APPEND VIEWER_DEPENDENCIES ${packages})
endforeach()
list(REMOVE_DUPLICATES VIEWER_DEPENDENCIES)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/viewerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/viewerConfig.cmake INSTALL_DESTINATION ${VIEWER_CMAKE_DIR})
# Before 1.0 a minor release may change the interfaces.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/viewerConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/viewerConfig.cmake ${PROJECT_BINARY_DIR}/viewerConfigVersion.cmake
        DESTINATION ${VIEWER_CMAKE_DIR})

# ---- pkg-config ----------------------------------------------------------

# Relative to the .pc file, so that the tree works wherever it is installed
# (cmake --install --prefix ...).
file(RELATIVE_PATH pc_to_prefix /prefix/${VIEWER_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
foreach(library IN LISTS VIEWER_EXPORTED)
  set(requires "")
  set(libs "-L\${libdir} -lviewer_${library}")
  get_property(links TARGET viewer_${library} PROPERTY LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^viewer::(.+)$")
      list(APPEND requires viewer-${CMAKE_MATCH_1})
    elseif(NOT link MATCHES "::" AND NOT link MATCHES "^\\$<")
      string(APPEND libs " -l${link}")
    endif()
  endforeach()
  # Outside packages by their own pkg-config names (pugixml's is pugixml.pc).
  get_property(packages TARGET viewer_${library} PROPERTY VIEWER_PACKAGE_DEPENDENCIES)
  list(APPEND requires ${packages})
  list(JOIN requires " " requires)
  set(cflags "-I\${includedir}")
  if(library STREQUAL "glad")
    set(cflags "-I\${includedir}/viewer/glad")
  endif()
  # What the target passes on to its users' compiles passes on here too (today
  # nothing but the include folder).
  get_property(options TARGET viewer_${library} PROPERTY INTERFACE_COMPILE_OPTIONS)
  foreach(option IN LISTS options)
    string(APPEND cflags " ${option}")
  endforeach()
  # Only static libraries are installed, so everything they need is in Libs
  # and Requires, not in the .private fields a shared library would use.
  file(WRITE ${PROJECT_BINARY_DIR}/pkgconfig/viewer-${library}.pc
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: viewer-${library}
Description: The viewer project's ${library} library (static)
Version: ${PROJECT_VERSION}
Requires: ${requires}
Cflags: ${cflags}
Libs: ${libs}
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/viewer-${library}.pc DESTINATION ${VIEWER_PKGCONFIG_DIR})
endforeach()

# ---- programs and their data ---------------------------------------------

if(TARGET viewer)
  install(TARGETS viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The viewer opens grid512.bmp in its working folder: run it from here.
  install(FILES ${VIEWER_GRID_BMP} DESTINATION ${CMAKE_INSTALL_DATADIR}/viewer)
endif()
foreach(tool IN ITEMS fontgen bmpconv)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# ---- licences ------------------------------------------------------------

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET viewer_font)
  # The notice of the face the embedded font is rendered from.
  file(GLOB font_notices ${PROJECT_SOURCE_DIR}/font/*LICENSE*)
  install(FILES ${font_notices} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
