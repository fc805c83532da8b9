# What `cmake --install` puts in place, in both builds: the module, the two
# tools, the examples, the README, the headers a host is built against under
# include/nx640/, and a CMake package (find_package(NX640)) that names them;
# on Linux also a pkg-config file.
#
#   Windows                         Linux
#   bin/NX640.dll                   lib/nx640/NX640.so
#   bin/nx640-register.exe, ...     bin/nx640-register, bin/nx640-host
#   include/nx640/{host,plugin,platform}/*.h
#   lib/cmake/NX640/                NX640Config.cmake, NX640ConfigVersion.cmake
#                                   share/pkgconfig/nx640.pc
#   share/nx640/examples/           the example plants, their reports, host-sdk/
#   share/nx640/*.schema.json       the JSON Schemas of configuration files and reports
#   share/doc/nx640/README.md       and docs/ beside it, which the README links to
#   bin/LICENSE.txt                 share/doc/nx640/copyright, changelog.gz
#                                   share/man/man1/nx640-host.1.gz, nx640-register.1.gz
include(CMakePackageConfigHelpers)

set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/nx640)
set(NX640_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/nx640)
set(NX640_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NX640)
set(NX640_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DATADIR}/nx640/examples)
if(WIN32)
  # Beside the tools, where nx640-register and COM expect to find it.
  set(NX640_INSTALL_MODULEDIR ${CMAKE_INSTALL_BINDIR})
else()
  # A module that is loaded, never linked: a folder of its own.
  set(NX640_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/nx640)
endif()
set(NX640_INSTALL_MODULE ${NX640_INSTALL_MODULEDIR}/NX640${CMAKE_SHARED_MODULE_SUFFIX})

install(TARGETS NX640 LIBRARY DESTINATION ${NX640_INSTALL_MODULEDIR}
                      RUNTIME DESTINATION ${NX640_INSTALL_MODULEDIR})
install(TARGETS nx640-register nx640-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The interfaces a host implements and calls, their ids, and what they include.
install(FILES ${PROJECT_SOURCE_DIR}/host/ph_host.h DESTINATION ${NX640_INSTALL_INCLUDEDIR}/host)
install(FILES ${PROJECT_SOURCE_DIR}/plugin/ph_interfaces.h
        DESTINATION ${NX640_INSTALL_INCLUDEDIR}/plugin)
install(FILES ${PROJECT_SOURCE_DIR}/platform/com.h DESTINATION ${NX640_INSTALL_INCLUDEDIR}/platform)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${NX640_INSTALL_EXAMPLESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/config.schema.json
              ${PROJECT_SOURCE_DIR}/docs/report.schema.json
              ${PROJECT_SOURCE_DIR}/docs/diff.schema.json
        DESTINATION ${NX640_INSTALL_SCHEMADIR})

# The licence: on Windows beside the programs, on Linux where Debian keeps it,
# in Debian's machine-readable copyright format, with the changelog and the
# manual pages beside it (compressed, without time stamps, as Debian wants).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME LICENSE.txt)
else()
  include(${PROJECT_SOURCE_DIR}/cmake/DebianDocuments.cmake)
endif()

# The package: an imported target for the headers and one for the module.
if(WIN32)
  set(NX640_HOST_LINK_LIBRARIES ole32 uuid)
else()
  set(NX640_HOST_LINK_LIBRARIES ${CMAKE_DL_LIBS})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NX640Config.cmake.in
                              ${CMAKE_BINARY_DIR}/package/NX640Config.cmake
                              INSTALL_DESTINATION ${NX640_INSTALL_CMAKEDIR}
                              PATH_VARS NX640_INSTALL_INCLUDEDIR NX640_INSTALL_MODULE)
# The module is 32-bit on Windows and 64-bit on Linux: the version file also
# turns down a host project of the other width.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/NX640ConfigVersion.cmake
                                 VERSION ${NX640_PACKAGE_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/NX640Config.cmake
              ${CMAKE_BINARY_DIR}/package/NX640ConfigVersion.cmake
        DESTINATION ${NX640_INSTALL_CMAKEDIR})

if(NOT WIN32)
  # Paths relative to the file's own folder, so that the tree can be moved.
  # The file is the same on every architecture (the module's path has none in
  # it), so it goes where pkg-config looks for architecture-independent ones.
  set(NX640_PC_LIBS)
  foreach(library ${CMAKE_DL_LIBS})
    string(APPEND NX640_PC_LIBS " -l${library}")
  endforeach()
  string(STRIP "${NX640_PC_LIBS}" NX640_PC_LIBS)
  file(RELATIVE_PATH NX640_PC_TO_PREFIX /root/${CMAKE_INSTALL_DATADIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" NX640_PC_TO_PREFIX "${NX640_PC_TO_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/nx640.pc.in ${CMAKE_BINARY_DIR}/package/nx640.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/nx640.pc
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig)
endif()
