# Runs nx640-host with a standard output that cannot be written: /dev/full
# (MODE full) or closed (MODE closed). The program must exit with STATUS and
# say on stderr that standard output could not be written and why (REASON).
# KEPT, when given, is a file the run writes (a --save file, the registry),
# which must hold none of what was meant for standard output (KEPT_WITHOUT).
# @SCRATCH@ in COMMAND, REGISTRY and KEPT stands for a scratch folder of the
# test's own, removed when it ends.
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(scratch output)
foreach(variable COMMAND REGISTRY KEPT)
  string(REPLACE "@SCRATCH@" "${scratch}" ${variable} "${${variable}}")
endforeach()
separate_arguments(arguments UNIX_COMMAND "${COMMAND}")
set(environment)
if(REGISTRY)
  set(environment ${CMAKE_COMMAND} -E env NX640_REGISTRY=${REGISTRY})
  file(REMOVE ${REGISTRY})
endif()
if(KEPT)
  file(REMOVE ${KEPT})
endif()
if(MODE STREQUAL "full")
  execute_process(COMMAND ${environment} ${EMULATOR} ${HOST} ${arguments}
                  OUTPUT_FILE /dev/full ERROR_VARIABLE errors RESULT_VARIABLE result)
else()
  # Closed by the shell last: cmake -E env gives a closed stream /dev/null.
  execute_process(COMMAND ${environment} sh -c "exec \"$@\" >&-" sh ${EMULATOR} ${HOST} ${arguments}
                  ERROR_VARIABLE errors RESULT_VARIABLE result)
endif()
if(NOT result STREQUAL STATUS)
  nx640_fail("exit status ${result}, expected ${STATUS}\n${errors}")
endif()
set(expected "nx640-host: cannot write to standard output: ${REASON}; the output is incomplete\n")
string(FIND "${errors}" "${expected}" found)
if(found EQUAL -1)
  nx640_fail("stderr lacks\n${expected}it holds\n${errors}")
endif()
if(KEPT)
  if(NOT EXISTS ${KEPT})
    nx640_fail("${KEPT} was not written\n${errors}")
  endif()
  file(READ ${KEPT} content)
  string(FIND "${content}" "${KEPT_WITHOUT}" found)
  if(NOT found EQUAL -1)
    nx640_fail("${KEPT} holds what was meant for standard output:\n${content}")
  endif()
endif()
nx640_remove_scratch_folder()
