# nx640-host --help, run --help and validate --help name the JSON Schemas by
# the full path of the installed files: installed with the programs in bin/
# (the packages' and cmake --install's layout), with the programs in the
# install folder itself (the Windows installer's), and in the build tree;
# a program with no schemas near it names their folder in the install.
#   -DBUILD=<build folder> -DHOST=<the built nx640-host> -DSOURCE=<repository>
#   [-DEMULATOR=wine]
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(WORK schema-pointers)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    nx640_fail("${what}: exit status ${result}\n${command}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The path as the program shows it: Wine's programs see Z:\ and backslashes.
function(shown variable path)
  if(EMULATOR)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

# expect_pointers(PROGRAM SCHEMA_FOLDER): every help names both schemas in
# SCHEMA_FOLDER ("" for the install-relative text), which hold the sources'.
function(expect_pointers program folder)
  foreach(schema config report)
    if(folder STREQUAL "")
      set(${schema} "share/nx640/${schema}.schema.json in the install folder")
    else()
      file(READ ${SOURCE}/docs/${schema}.schema.json wanted)
      file(READ ${folder}/${schema}.schema.json there)
      if(NOT there STREQUAL wanted)
        nx640_fail("${folder}/${schema}.schema.json is not docs/${schema}.schema.json")
      endif()
      shown(${schema} ${folder}/${schema}.schema.json)
    endif()
  endforeach()
  # arguments | the schemas it names
  foreach(row "--help|config;report" "run,--help|config;report" "validate,--help|config")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 arguments)
    list(SUBLIST row 1 -1 schemas)
    string(REPLACE "," ";" arguments "${arguments}")
    run("${program} ${arguments}" ${EMULATOR} ${program} ${arguments})
    string(REPLACE "\r\n" "\n" output "${output}")
    foreach(schema ${schemas})
      string(FIND "${output}" "${${schema}}" at)
      if(at EQUAL -1)
        nx640_fail("${program} ${arguments} does not name ${${schema}}:\n${output}")
      endif()
    endforeach()
  endforeach()
endfunction()

get_filename_component(name ${HOST} NAME)
expect_pointers(${HOST} ${BUILD}/share/nx640)

set(tree ${WORK}/install)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${tree})
expect_pointers(${tree}/bin/${name} ${tree}/share/nx640)
file(COPY ${tree}/bin/${name} DESTINATION ${tree})
expect_pointers(${tree}/${name} ${tree}/share/nx640)
file(COPY ${tree}/bin/${name} DESTINATION ${WORK}/elsewhere)
expect_pointers(${WORK}/elsewhere/${name} "")
nx640_remove_scratch_folder()
