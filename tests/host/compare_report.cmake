# Runs nx640-host on one example and compares its report, byte for byte, and
# its exit status with the expected ones.
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(scratch report)
set(output ${scratch}/report.out)
separate_arguments(arguments UNIX_COMMAND "${COMMAND}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${arguments} --module ${MODULE} ${CONFIG}
                OUTPUT_FILE ${output} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result STREQUAL STATUS)
  nx640_fail("exit status ${result}, expected ${STATUS}\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${output} ${EXPECTED}
                RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u ${EXPECTED} ${output})
  nx640_fail("the report differs from ${EXPECTED} as the diff above shows")
endif()
nx640_remove_scratch_folder()
