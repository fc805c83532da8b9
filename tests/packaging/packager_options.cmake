# Configures the sources as a packager would, in a folder of its own: without
# the tests and the benchmarks, with Google Benchmark hidden from the search,
# the header-only libraries taken from folders of the packager's choosing and
# warnings left as warnings. Checks that the configuration succeeds and uses
# exactly what it was given; then that a missing library folder stops it with
# a message that names its variable.
#
#   -DSOURCE=<source folder> -DWORK=<scratch folder>
function(configure result_variable output_variable)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DNX640_TESTS=OFF
                          -DNX640_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                          -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_variable} ${result} PARENT_SCOPE)
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
# variable | folder linked | its own root
set(libraries "NLOHMANN_JSON|nlohmann|json-root" "CLI11|CLI|cli11-root"
              "RAPIDJSON|rapidjson|rapidjson-root")
set(roots)
foreach(library ${libraries})
  string(REPLACE "|" ";" fields "${library}")
  list(GET fields 0 name)
  list(GET fields 1 folder)
  list(GET fields 2 root)
  file(MAKE_DIRECTORY ${WORK}/${root})
  file(CREATE_LINK /usr/include/${folder} ${WORK}/${root}/${folder} SYMBOLIC)
  list(APPEND roots -DNX640_${name}_INCLUDE_DIR=${WORK}/${root})
endforeach()

configure(result output ${roots})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the packager's configuration failed:\n${output}")
endif()
foreach(library ${libraries})
  string(REPLACE "|" ";" fields "${library}")
  list(GET fields 1 folder)
  list(GET fields 2 root)
  file(READ_SYMLINK ${WORK}/build/host-include/${folder} target)
  if(NOT target STREQUAL "${WORK}/${root}/${folder}")
    message(FATAL_ERROR "host-include/${folder} links to ${target}, not ${WORK}/${root}/${folder}")
  endif()
endforeach()
file(READ ${WORK}/build/compile_commands.json commands)
if(NOT commands MATCHES "-Wall" OR commands MATCHES "-Werror")
  message(FATAL_ERROR "expected -Wall and no -Werror by default in the compile commands")
endif()
if(EXISTS ${WORK}/build/bench)
  message(FATAL_ERROR "NX640_BENCH=OFF configured the benchmarks all the same")
endif()

file(REMOVE_RECURSE ${WORK}/build)
configure(result output ${roots} -DNX640_RAPIDJSON_INCLUDE_DIR=${WORK}/no-such-folder)
if(result EQUAL 0 OR NOT output MATCHES "set[ \n]+NX640_RAPIDJSON_INCLUDE_DIR")
  message(FATAL_ERROR "a missing rapidjson folder was not refused by name:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
