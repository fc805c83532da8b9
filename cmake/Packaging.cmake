# Packages of what cmake/Install.cmake installs, made by CPack into
# <build>/packages: a ZIP in the Windows build, a .tar.gz and a .deb in the
# Linux build. scripts/package.sh makes all of them, and the installer.

set(CPACK_PACKAGE_NAME nx640)
set(CPACK_PACKAGE_VENDOR "${NX640_VENDOR}")
set(CPACK_PACKAGE_VERSION ${NX640_PACKAGE_VERSION})
# The synopsis does not repeat the package's name (Debian's tools show both).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration plug-in for the NX640 I/O module, with host tools")
set(CPACK_PACKAGE_DESCRIPTION
    "The ${NX640_COMPONENT_NAME} plug-in (${NX640_VERSION_TEXT}) analyses and compiles the
configuration of NX640 I/O modules for a host that loads it as an in-process
COM component, found by its class id in the registry.

nx640-host keeps the unit tree that a configuration file describes, lets the
plug-in analyse and compile every module and reports what it did, as text,
JSON or an HTML page. nx640-register registers the module, for one user or
system-wide; this package registers its module system-wide.

For host developers: the headers of the binary interface, a CMake package,
a pkg-config file and a host example.")
set(CPACK_PACKAGE_CONTACT "${NX640_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# Packages carry stripped programs; the build keeps its debug information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME nx640-${NX640_PACKAGE_VERSION}-win32)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME nx640-${NX640_PACKAGE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The .deb installs under /usr (CPack's default for it), the .tar.gz unpacks
  # to one folder that holds bin/, lib/, include/ and share/.
  set(CPACK_PACKAGING_INSTALL_PREFIX_DEB /usr)

  # The maintainer scripts register the installed module system-wide and
  # remove the registration with the package (postrm on purge: the registry
  # file too). The registry file is written by nx640-register, never shipped,
  # so it is no conffile.
  set(NX640_DEB_MODULE /usr/${NX640_INSTALL_MODULE})
  set(NX640_DEB_REGISTRY_FOLDER /etc/nx640)
  set(_scripts)
  foreach(script postinst prerm postrm)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in
                   ${CMAKE_BINARY_DIR}/package/debian/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND _scripts ${CMAKE_BINARY_DIR}/package/debian/${script})
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_scripts})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
