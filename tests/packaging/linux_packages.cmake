# Makes the .tar.gz and the .deb with CPack from the build and checks that
# each holds the module, the tools, the headers, the CMake package, the
# pkg-config file, the README and the examples, and that the .deb's version is
# the component's.
#   -DBUILD=<build folder> -DWORK=<scratch folder> -DVERSION=<package version>
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK}
                        -D CPACK_OUTPUT_FILE_PREFIX=${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed with ${result}\n${output}")
endif()

set(expected
  bin/nx640-host bin/nx640-register lib/nx640/NX640.so
  include/nx640/host/ph_host.h include/nx640/plugin/ph_interfaces.h
  include/nx640/platform/com.h
  lib/cmake/NX640/NX640Config.cmake lib/cmake/NX640/NX640ConfigVersion.cmake
  lib/pkgconfig/nx640.pc share/doc/nx640/README.md
  share/nx640/examples/default.json share/nx640/examples/expected/default.txt
  share/nx640/examples/host-sdk/CMakeLists.txt share/nx640/examples/host-sdk/main.cpp)

# package | command (words separated by ",") that writes its tar archive |
# the prefix of every path in it
set(packages
  "nx640_${VERSION}_amd64.deb|dpkg-deb,--fsys-tarfile|./usr/"
  "nx640-${VERSION}-linux-x86_64.tar.gz|gzip,-dc|nx640-${VERSION}-linux-x86_64/")
foreach(row ${packages})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 package)
  list(GET row 1 lister)
  list(GET row 2 prefix)
  string(REPLACE "," ";" lister "${lister}")
  
  if(NOT EXISTS ${WORK}/${package})
    file(GLOB made ${WORK}/*.*)
    message(FATAL_ERROR "cpack made no ${package}; it made: ${made}")
  endif()
  execute_process(COMMAND ${lister} ${WORK}/${package} COMMAND tar -tf -
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${package} cannot be listed")
  endif()
  foreach(path ${expected})
    string(FIND "${listing}" "${prefix}${path}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${package} holds no ${prefix}${path}; it holds:\n${listing}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND dpkg-deb -f ${WORK}/nx640_${VERSION}_amd64.deb Package Version
                OUTPUT_VARIABLE fields)
if(NOT fields STREQUAL "Package: nx640\nVersion: ${VERSION}\n")
  message(FATAL_ERROR "the .deb's fields are\n${fields}")
endif()
