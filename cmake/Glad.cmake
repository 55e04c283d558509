# The OpenGL 3.3 core loader, generated into the build tree at configure time.
find_program(GLAD_EXECUTABLE glad PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT GLAD_EXECUTABLE)
  message(FATAL_ERROR "glad not found: install python3-glad (scripts/setup.sh does)")
endif()

set(GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
if(NOT EXISTS ${GLAD_DIR}/src/gl.c)
  execute_process(
    COMMAND ${GLAD_EXECUTABLE} --api gl:core=3.3 --extensions "" --out-path ${GLAD_DIR}
            --reproducible --quiet c
    RESULT_VARIABLE glad_result)
  if(NOT glad_result EQUAL 0)
    message(FATAL_ERROR "glad failed to generate the loader (${glad_result})")
  endif()
endif()

add_library(viewer_glad STATIC ${GLAD_DIR}/src/gl.c)
target_include_directories(viewer_glad SYSTEM PUBLIC ${GLAD_DIR}/include)
set_target_properties(viewer_glad PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(viewer_glad PUBLIC ${CMAKE_DL_LIBS})
