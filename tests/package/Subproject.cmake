# Adds the checkout to an outside project with add_subdirectory, next to that
# project's own target called util, and checks that only the libraries are
# built and that nothing lands in the project's cache or build root beyond
# what the libraries need.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
set(alone ${WORK}/alone)
set(with ${WORK}/with)

configure(${CMAKE_CURRENT_LIST_DIR}/subproject ${alone} -DWITH_VIEWER=OFF)
build(${alone})
configure(${CMAKE_CURRENT_LIST_DIR}/subproject ${with} -DWITH_VIEWER=ON -DVIEWER_SOURCE=${SOURCE})
build(${with})
run(${with}/consumer ${WORK}/out.bmp)

# Only the libraries.
built_targets(${with}/viewer targets)
set(expected viewer_util viewer_math viewer_image)
if(EXPECT_TEXT)
  list(APPEND expected viewer_text)
endif()
if(EXPECT_FONT)
  list(APPEND expected viewer_font viewer_glad viewer_glutil)
endif()
expect_list("targets built by the subproject" "${targets}" "${expected}")

# The build root: our own folder and the consumer's program, nothing else.
file(GLOB alone_root RELATIVE ${alone} ${alone}/*)
file(GLOB with_root RELATIVE ${with} ${with}/*)
list(REMOVE_ITEM with_root ${alone_root})
expect_list("new entries of the build root" "${with_root}" "consumer;viewer")

# The cache: our options and project variables, what any versioned
# subproject's project() records there (CMAKE_PROJECT_VERSION, when the
# consumer's own project() has no version), what enabling C for glad
# writes in any project, and where the package the text library links was found
# (pugixml_DIR, for the text library).
function(cache_entries binary out)
  file(STRINGS ${binary}/CMakeCache.txt lines REGEX "^[^#/][^:]*:[A-Z]+=")
  set(entries "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":.*" "" name "${line}")
    list(APPEND entries ${name})
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()
cache_entries(${alone} alone_cache)
cache_entries(${with} with_cache)
list(REMOVE_ITEM with_cache ${alone_cache})
set(foreign "")
foreach(name IN LISTS with_cache)
  if(NOT name MATCHES "^(VIEWER_|viewer_|CMAKE_PROJECT_VERSION|CMAKE_C_)" AND
     NOT (EXPECT_TEXT AND name STREQUAL "pugixml_DIR"))
    list(APPEND foreign ${name})
  endif()
endforeach()
expect_list("cache entries written into the consumer's cache" "${foreign}" "")
file(STRINGS ${with}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
expect_list("the consumer's build type" "${build_type}" "CMAKE_BUILD_TYPE:STRING=")
