# Installs the build into a scratch folder and compiles its headers at one
# C++ standard: every header under include/nx640/ alone, then the two units
# of this folder (each of which includes every header, whatever headers the
# install holds) linked into one program, which is run (a Windows one under
# the emulator).
#   -DBUILD=<build folder> -DCOMPILER=<C++ compiler> -DSTANDARD=14|17|20
#   -DWINDOWS=0|1 -DSOURCES=<this folder> [-DEMULATOR=wine]
include(${CMAKE_CURRENT_LIST_DIR}/../../support/scratch_folder.cmake)
nx640_scratch_folder(WORK headers-c++${STANDARD})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    nx640_fail("${what}: exit status ${result}\n${command}\n${output}")
  endif()
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/install)
set(include ${WORK}/install/include/nx640)
file(GLOB_RECURSE headers RELATIVE ${include} ${include}/*.h)
list(SORT headers)
if(NOT headers)
  nx640_fail("the install holds no headers under include/nx640/")
endif()

set(flags -std=c++${STANDARD} -Wall -Wextra -Werror -pedantic -I${include} -I${WORK})
set(every "")
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${WORK}/alone_${name}.cpp "#include \"${header}\"\n")
  run("${header} alone, C++${STANDARD}" ${COMPILER} ${flags} -fsyntax-only
      ${WORK}/alone_${name}.cpp)
  string(APPEND every "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK}/every_header.h "#pragma once\n${every}")

set(program ${WORK}/headers_program)
set(libraries)
if(WINDOWS)
  set(program ${program}.exe)
  set(libraries -static -lole32 -luuid)
endif()
run("the program of every header, C++${STANDARD}" ${COMPILER} ${flags} ${SOURCES}/layout.cpp
    ${SOURCES}/second_unit.cpp -o ${program} ${libraries})
run("the program of every header" ${EMULATOR} ${program})
nx640_remove_scratch_folder()
