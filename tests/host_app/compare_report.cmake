# Runs nx640-host on one example and compares its report, byte for byte, and
# its exit status with the expected ones.
separate_arguments(arguments UNIX_COMMAND "${COMMAND}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${arguments} --module ${MODULE} ${CONFIG}
                OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${result}, expected ${STATUS}\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED}
                RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u ${EXPECTED} ${OUTPUT})
  message(FATAL_ERROR "the report differs from ${EXPECTED}; it is in ${OUTPUT}")
endif()
