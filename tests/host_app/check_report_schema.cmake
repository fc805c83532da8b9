# Runs nx640-host with --json on one example and validates the report against
# the report's JSON Schema with python3-jsonschema.
separate_arguments(arguments UNIX_COMMAND "${COMMAND}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${arguments} --json --module ${MODULE} ${CONFIG}
                OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result MATCHES "^[01]$")
  message(FATAL_ERROR "exit status ${result}, expected 0 or 1\n${errors}")
endif()
execute_process(COMMAND ${PYTHON} ${VALIDATOR} ${SCHEMA} ${OUTPUT}
                ERROR_VARIABLE problems RESULT_VARIABLE invalid)
if(invalid)
  message(FATAL_ERROR "${OUTPUT} does not follow ${SCHEMA}:\n${problems}")
endif()
