# Makes the build's CPack packages (Linux: .tar.gz and .deb; Windows: ZIP)
# and checks that each holds the module, the tools, the headers, the CMake
# package, (Linux) the pkg-config file, the README, the licence, (Linux) the
# changelog and the manual pages and the examples, that the .deb's version is
# the component's, and that lintian reports no error and no warning on it.
#   -DBUILD=<build folder> -DVERSION=<package version> -DWINDOWS=ON|OFF
# The packages are made in a scratch folder of the test's own.
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(WORK packages)
execute_process(COMMAND cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK}
                        -D CPACK_OUTPUT_FILE_PREFIX=${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  nx640_fail("cpack failed with ${result}\n${output}")
endif()

set(expected
  include/nx640/host/ph_host.h include/nx640/plugin/ph_interfaces.h
  include/nx640/platform/com.h
  lib/cmake/NX640/NX640Config.cmake lib/cmake/NX640/NX640ConfigVersion.cmake
  share/doc/nx640/README.md
  share/nx640/examples/default.json share/nx640/examples/expected/default.txt
  share/nx640/examples/host-sdk/CMakeLists.txt share/nx640/examples/host-sdk/main.cpp)
# The JSON Schemas, and what the installed README links to beside it.
list(APPEND expected share/nx640/config.schema.json share/nx640/report.schema.json
     share/nx640/diff.schema.json
     share/doc/nx640/docs/config.schema.json share/doc/nx640/docs/report-page.png)
# package | command (words separated by ",") that lists its paths, one a line
# at each line's end | the prefix of every path in it
if(WINDOWS)
  list(APPEND expected bin/NX640.dll bin/nx640-register.exe bin/nx640-host.exe bin/LICENSE.txt)
  set(packages "nx640-${VERSION}-win32.zip|${CMAKE_COMMAND},-E,tar,tf|nx640-${VERSION}-win32/")
else()
  list(APPEND expected lib/nx640/NX640.so bin/nx640-register bin/nx640-host
       share/pkgconfig/nx640.pc share/doc/nx640/copyright share/doc/nx640/changelog.gz
       share/man/man1/nx640-host.1.gz share/man/man1/nx640-register.1.gz)
  set(packages
    "nx640_${VERSION}_amd64.deb|dpkg-deb,-c|./usr/"
    "nx640-${VERSION}-linux-x86_64.tar.gz|${CMAKE_COMMAND},-E,tar,tf|nx640-${VERSION}-linux-x86_64/")
endif()
foreach(row ${packages})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 package)
  list(GET row 1 lister)
  list(GET row 2 prefix)
  string(REPLACE "," ";" lister "${lister}")
  if(NOT EXISTS ${WORK}/${package})
    file(GLOB made ${WORK}/*.*)
    nx640_fail("cpack made no ${package}; it made: ${made}")
  endif()
  execute_process(COMMAND ${lister} ${WORK}/${package} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    nx640_fail("${package} cannot be listed")
  endif()
  foreach(path ${expected})
    string(REPLACE "." "\\." pattern "${prefix}${path}")
    string(REGEX MATCH "(^|[ \n])${pattern}\n" found "${listing}")
    if(NOT found)
      nx640_fail("${package} holds no ${prefix}${path}; it holds:\n${listing}")
    endif()
  endforeach()
endforeach()

if(WINDOWS)
  nx640_remove_scratch_folder()
  return()
endif()
execute_process(COMMAND dpkg-deb -f ${WORK}/nx640_${VERSION}_amd64.deb Package Version
                OUTPUT_VARIABLE fields)
if(NOT fields STREQUAL "Package: nx640\nVersion: ${VERSION}\n")
  nx640_fail("the .deb's fields are\n${fields}")
endif()

# What Debian's own checker says of the .deb: no error and no warning.
find_program(NX640_LINTIAN lintian)
if(NOT NX640_LINTIAN)
  nx640_fail("lintian is missing: run scripts/install-deps.sh")
endif()
execute_process(COMMAND ${NX640_LINTIAN} --fail-on error,warning ${WORK}/nx640_${VERSION}_amd64.deb
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  nx640_fail("lintian finds fault with the .deb (exit status ${result}):\n${output}")
endif()
nx640_remove_scratch_folder()
