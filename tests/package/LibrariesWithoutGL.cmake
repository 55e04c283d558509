# Configures the checkout with OpenGL, GLFW, FreeType, glad and the test
# packages hidden: util, math, image and text must still configure and build, and
# every part that cannot be built says so in one line. With GoogleTest back
# (when the machine has it) the same configure keeps their tests.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
set(build ${WORK}/build)

set(without_gl -DVIEWER_GLAD_EXECUTABLE=${WORK}/no-glad -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON)

configure(${SOURCE} ${build} ${without_gl} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_glm=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
string(REGEX MATCHALL "viewer: [^\n]*" notes "${run_output}")
set(expected_notes "VIEWER_FONT is off" "VIEWER_APP is off" "VIEWER_TESTS is off"
                   "font generator \\(tools/fontgen\\) is off")
foreach(expected IN LISTS expected_notes)
  set(count 0)
  foreach(note IN LISTS notes)
    if(note MATCHES "${expected}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "'${expected}' said ${count} times; the configure said:\n${run_output}")
  endif()
endforeach()
list(LENGTH notes count)
list(LENGTH expected_notes expected_count)
if(NOT count EQUAL expected_count)
  message(FATAL_ERROR "unexpected notes: ${notes}")
endif()

# Nothing but the C++ compiler was needed.
file(STRINGS ${build}/CMakeCache.txt c_compiler REGEX "^CMAKE_C_COMPILER:")
expect_list("a C compiler entry" "${c_compiler}" "")

# With the test packages present the tests of those three libraries stay,
# and none of the others is asked for.
if(HAVE_GTEST)
  configure(${SOURCE} ${WORK}/with-tests ${without_gl})
  if(run_output MATCHES "VIEWER_TESTS is off")
    message(FATAL_ERROR "the tests switched off although GoogleTest is here:\n${run_output}")
  endif()
endif()

build(${build})
built_targets(${build} targets)
# The converter needs only the image library, so it is built too; the text library needs no GL.
expect_list("targets built" "${targets}" "bmpconv;viewer_image;viewer_math;viewer_text;viewer_util")
