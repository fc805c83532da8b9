# Runs nx640-host with --json on one example and validates the report against
# the report's JSON Schema with python3-jsonschema.
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(scratch schema)
set(output ${scratch}/report.json)
separate_arguments(arguments UNIX_COMMAND "${COMMAND}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${arguments} --json --module ${MODULE} ${CONFIG}
                OUTPUT_FILE ${output} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result MATCHES "^[01]$")
  nx640_fail("exit status ${result}, expected 0 or 1\n${errors}")
endif()
execute_process(COMMAND ${PYTHON} ${VALIDATOR} ${SCHEMA} ${output}
                ERROR_VARIABLE problems RESULT_VARIABLE invalid)
if(invalid)
  nx640_fail("the report of ${CONFIG} (${COMMAND}) does not follow ${SCHEMA}:\n${problems}")
endif()
nx640_remove_scratch_folder()
