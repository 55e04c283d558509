# The OpenGL 3.3 core loader, generated into this project's build folder at
# configure time: the static library viewer_glad, seen as viewer::glad. The
# font library and the viewer call OpenGL through it; whoever makes the
# context loads it once with gladLoadGL. Without the generator the font and
# the viewer switch off (see the top-level CMakeLists.txt).
find_program(VIEWER_GLAD_EXECUTABLE glad PATHS /usr/bin NO_DEFAULT_PATH
             DOC "The glad 2 loader generator (Debian's python3-glad)")
mark_as_advanced(VIEWER_GLAD_EXECUTABLE)
if(NOT VIEWER_GLAD_EXECUTABLE OR NOT EXISTS "${VIEWER_GLAD_EXECUTABLE}")
  return()
endif()

set(VIEWER_GLAD_DIR ${PROJECT_BINARY_DIR}/glad)
if(NOT EXISTS ${VIEWER_GLAD_DIR}/src/gl.c)
  execute_process(
    COMMAND ${VIEWER_GLAD_EXECUTABLE} --api gl:core=3.3 --extensions "" --out-path ${VIEWER_GLAD_DIR}
            --reproducible --quiet c
    RESULT_VARIABLE glad_result)
  if(NOT glad_result EQUAL 0)
    message(FATAL_ERROR "glad failed to generate the loader (${glad_result})")
  endif()
endif()

enable_language(C)
add_library(viewer_glad STATIC ${VIEWER_GLAD_DIR}/src/gl.c)
add_library(viewer::glad ALIAS viewer_glad)
# Installed beside our own headers, under include/viewer/glad, so that it
# cannot meet another copy of glad in a shared prefix; code still includes
# <glad/gl.h>.
target_include_directories(viewer_glad SYSTEM PUBLIC
  $<BUILD_INTERFACE:${VIEWER_GLAD_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/viewer/glad>)
set_target_properties(viewer_glad PROPERTIES POSITION_INDEPENDENT_CODE ON EXPORT_NAME glad)
target_link_libraries(viewer_glad PUBLIC ${CMAKE_DL_LIBS})
