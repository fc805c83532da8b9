# Packages of what cmake/Install.cmake installs, made by CPack into
# <build>/packages: a ZIP in the Windows build, a .tar.gz and a .deb in the
# Linux build. scripts/package.sh makes all of them, and the installer.
set(CPACK_PACKAGE_NAME nx640)
set(CPACK_PACKAGE_VENDOR "${NX640_VENDOR}")
set(CPACK_PACKAGE_VERSION ${NX640_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "NX640 configuration plug-in (${NX640_COMPONENT_NAME} ${NX640_VERSION_TEXT}) with its host tools and SDK")
set(CPACK_PACKAGE_CONTACT "NX640 developers <nx640@localhost>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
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
endif()

include(CPack)
