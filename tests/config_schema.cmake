# The configuration files' JSON Schema (docs/config.schema.json) against the
# reader: every example follows it, and every bad-input file, fuzzing seed
# and case of the check goes through both the schema and nx640-host
# validate, so that the two cannot drift apart. Native builds: the reader is
# the same code in the Windows build.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(NX640_PYTHON python3 REQUIRED)
  add_test(NAME config_schema
           COMMAND ${NX640_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/host_app/check_config_schema.py
                   --host $<TARGET_FILE:nx640-host>
                   --schema ${PROJECT_SOURCE_DIR}/docs/config.schema.json
                   --examples ${PROJECT_SOURCE_DIR}/examples
                   --bad ${CMAKE_CURRENT_LIST_DIR}/host_app/bad_configs
                   --corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/config)
endif()

# The help names the installed schemas by their full path.
add_test(NAME host_schema_pointers
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DBUILD=${CMAKE_BINARY_DIR} -DHOST=$<TARGET_FILE:nx640-host>
                 -DSOURCE=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/host_app/schema_pointers.cmake)
