# Runs the font generator into the build tree and fails unless its output equals the committed
# source byte for byte.
execute_process(COMMAND ${FONTGEN} --cpp ${CPP_NAME} --notice ${NOTICE} ${FACE} ${GENERATED}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fontgen failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED} ${COMMITTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from what fontgen makes now (${GENERATED}); "
                      "rebuild the fontgen_update target and commit the result")
endif()
