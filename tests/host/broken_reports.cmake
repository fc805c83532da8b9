# Runs nx640-host --json on each of CONFIGS and hands the reports to
# broken_reports.py, which breaks each in every way the report's JSON Schema
# ties fields together and checks that the schema refuses the broken copies.
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(scratch broken)
set(reports)
foreach(config ${CONFIGS})
  get_filename_component(name ${config} NAME)
  set(output ${scratch}/${name})
  execute_process(COMMAND ${EMULATOR} ${HOST} run --json --module ${MODULE} ${config}
                  OUTPUT_FILE ${output} ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result MATCHES "^[01]$")
    nx640_fail("exit status ${result}, expected 0 or 1\n${errors}")
  endif()
  list(APPEND reports ${output})
endforeach()
execute_process(COMMAND ${PYTHON} ${BREAKER} ${SCHEMA} ${reports}
                ERROR_VARIABLE problems RESULT_VARIABLE failed)
if(failed)
  nx640_fail("${SCHEMA} does not refuse every broken report:\n${problems}")
endif()
nx640_remove_scratch_folder()
