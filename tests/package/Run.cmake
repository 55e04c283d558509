# Shared by the package tests (cmake -P scripts): runs a command and ends the
# test with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Configures a project with the compiler and generator of the build that runs the test.
function(configure source binary)
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -Wno-dev ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

function(build binary)
  run(${CMAKE_COMMAND} --build ${binary} --parallel 4 ${ARGN})
endfunction()

# Builds the libraries alone in `binary` and installs them into `prefix`. The prefix configured
# is never used: the installed tree must work wherever it is put.
function(install_libraries binary prefix)
  configure(${SOURCE} ${binary} -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF
            -DVIEWER_INSTALL=ON -DCMAKE_INSTALL_PREFIX=${WORK}/unused)
  build(${binary})
  run(${CMAKE_COMMAND} --install ${binary} --prefix ${prefix})
endfunction()

# The names of the targets that were built under a folder, from the
# CMakeFiles/<target>.dir folders every generator makes.
function(built_targets folder out)
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/*)
  set(names "")
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "(^|/)CMakeFiles/([^/]+)\\.dir$" AND IS_DIRECTORY ${folder}/${dir})
      list(APPEND names ${CMAKE_MATCH_2})
    endif()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Fails unless the two sorted lists are the same.
function(expect_list what actual expected)
  list(SORT expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: got [${actual}], expected [${expected}]")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
