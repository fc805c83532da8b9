# Installs the build into a folder of its own, builds examples/host-sdk against
# that tree through find_package(NX640) (with -Wall -Wextra -Werror), runs it
# and compares what it prints with examples/host-sdk/expected-output.txt.
#
#   -DBUILD=<build folder> -DSOURCE=<examples/host-sdk> -DWORK=<scratch folder>
#   [-DTOOLCHAIN=<toolchain file>] [-DEMULATOR=wine] [-DMODULE_ARGUMENT=ON]
#   [-DSANITIZE=ON]
# SANITIZE: the module carries AddressSanitizer, whose runtime must be in the
# program that loads it; the host is then built with the sanitizers too (not
# UBSan's vptr check, which the module's hidden type information defeats).
# MODULE_ARGUMENT: pass the installed module's path; without it the program
# uses the path that the package gave it at build time.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit status ${result}\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(tree ${WORK}/install)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${tree})

set(flags "-Wall -Wextra -Werror")
if(SANITIZE)
  string(APPEND flags " -fsanitize=address,undefined -fno-sanitize=vptr")
endif()
set(configure -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${tree}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${flags}")
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} ${configure})
run(${CMAKE_COMMAND} --build ${WORK}/build)

# The module the package names must be the installed one.
file(STRINGS ${WORK}/build/CMakeCache.txt package_dir REGEX "^NX640_DIR:")
string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
cmake_path(IS_PREFIX tree "${package_dir}" NORMALIZE inside)
if(NOT inside)
  message(FATAL_ERROR "find_package(NX640) found ${package_dir}, not the tree in ${tree}")
endif()

set(program ${WORK}/build/sdk-host${SUFFIX})
set(arguments)
if(MODULE_ARGUMENT)
  file(GLOB module ${tree}/bin/NX640.dll ${tree}/lib/nx640/NX640.so)
  set(arguments ${module})
endif()
execute_process(COMMAND ${EMULATOR} ${program} ${arguments} RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sdk-host: exit status ${result}\n${output}${errors}")
endif()
string(REPLACE "\r\n" "\n" output "${output}")
file(READ ${SOURCE}/expected-output.txt expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "sdk-host printed\n${output}\ninstead of\n${expected}")
endif()

# Linux: the pkg-config file names the same headers and module.
if(NOT TOOLCHAIN)
  set(ENV{PKG_CONFIG_PATH} ${tree}/share/pkgconfig)
  foreach(variable includedir module)
    execute_process(COMMAND pkg-config --variable=${variable} nx640 RESULT_VARIABLE result
                    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "pkg-config --variable=${variable} nx640: exit status ${result}")
    endif()
  endforeach()
  if(NOT EXISTS "${includedir}/plugin/ph_interfaces.h" OR NOT EXISTS "${module}")
    message(FATAL_ERROR "pkg-config names the headers in '${includedir}' and the module "
                        "'${module}'; they are not there")
  endif()
endif()
