# For the tests that are CMake scripts: a folder of the test's own in the
# temporary folder, made by mktemp -d so that no other test or run of the
# suite has it, and removed when the script ends, passed or failed.
#
#   include(scratch_folder.cmake)
#   nx640_scratch_folder(<variable> <name>)  # the folder's path in <variable>
#   nx640_fail(<message>...)                 # removes the folder, then fails
#   nx640_remove_scratch_folder()            # at the end of a passing script

function(nx640_scratch_folder variable name)
  set(root "$ENV{TMPDIR}")
  if(root STREQUAL "")
    set(root /tmp)
  endif()
  execute_process(COMMAND mktemp -d "${root}/nx640-${name}-XXXXXXXX"
                  OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "no scratch folder in ${root}: ${errors}")
  endif()
  set(NX640_SCRATCH_FOLDER "${folder}" PARENT_SCOPE)
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

function(nx640_remove_scratch_folder)
  if(NX640_SCRATCH_FOLDER)
    file(REMOVE_RECURSE "${NX640_SCRATCH_FOLDER}")
  endif()
endfunction()

function(nx640_fail)
  nx640_remove_scratch_folder()
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()
