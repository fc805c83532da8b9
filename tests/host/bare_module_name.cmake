# --module NAME, a bare file name, is the file in the current folder: never
# one that the system's library search finds first (LD_LIBRARY_PATH natively,
# the program's own folder on Windows). Run from the built module's folder it
# loads that module although the library path names a folder whose module of
# the same name does not load; run from that folder it is refused although
# the library path names the built module's folder.
get_filename_component(name ${MODULE} NAME)
get_filename_component(folder ${MODULE} DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(work bare-module)
set(broken ${work}/broken)
file(MAKE_DIRECTORY ${broken})
file(WRITE ${broken}/${name} "not a module\n")

# folder the program runs in | folder on the library path | exit status
set(cases "${folder}|${broken}|0" "${broken}|${folder}|3")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 current)
  list(GET fields 1 searched)
  list(GET fields 2 status)
  set(environment)
  if(NOT EMULATOR)
    set(environment ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${searched})
  endif()
  execute_process(COMMAND ${environment} ${EMULATOR} ${HOST} run --module ${name} ${CONFIG}
                  WORKING_DIRECTORY ${current}
                  OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result STREQUAL status)
    nx640_fail("from ${current}: exit status ${result}, expected ${status}\n${errors}")
  endif()
  if(status EQUAL 0)
    file(READ ${EXPECTED} expected)
    if(NOT report STREQUAL expected)
      nx640_fail("from ${current}: the report is not ${EXPECTED}:\n${report}")
    endif()
  elseif(NOT errors MATCHES "^nx640-host: the plug-in could not be activated: cannot load ${name}: [^\n]+\n$")
    nx640_fail("from ${current}: not the one line expected:\n${errors}")
  endif()
endforeach()
nx640_remove_scratch_folder()
