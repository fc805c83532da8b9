# The Windows installer, nx640-<version>.msi, built with wixl from
# packaging/NX640.wxs.in in every Windows build: the texts and ids of its
# registry table come from the component's sources (ComponentIdentity.cmake),
# the file paths from the build (file(GENERATE) fills in the targets' files).
# packaging/build-msi.sh runs wixl, then msibuild (msitools) for the table
# that wixl cannot write.
find_program(NX640_WIXL wixl)
find_program(NX640_MSIBUILD msibuild)

set(NX640_MSI ${CMAKE_BINARY_DIR}/packages/nx640-${NX640_PACKAGE_VERSION}.msi)

# The upgrade code never changes: with it a later version replaces an earlier
# one in place. The product code follows from it and the version, so that every
# build of one version is the same product and a rebuilt package can never be
# installed as a second copy beside the first (wixl has no
# AllowSameVersionUpgrades).
set(NX640_UPGRADE_CODE 16ABB619-BD7B-4F76-BD12-F6A59EAA535F)
string(UUID NX640_PRODUCT_CODE NAMESPACE ${NX640_UPGRADE_CODE}
       NAME "nx640-${NX640_PACKAGE_VERSION}" TYPE SHA1 UPPER)

# wixl takes no absolute source paths: each is relative to the .wxs file's folder.
set(_wxs_folder ${CMAKE_BINARY_DIR}/packaging)
# The programs go in stripped: copies in packaging/files/.
set(NX640_MSI_BIN files)

# One <File> line per example, the first one the component's key path.
function(_nx640_msi_files out prefix)
  set(lines)
  set(keyPath " KeyPath=\"yes\"")
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    file(RELATIVE_PATH source ${_wxs_folder} ${file})
    string(MAKE_C_IDENTIFIER "${prefix}_${name}" id)
    string(APPEND lines "              <File Id=\"${id}\" Name=\"${name}\" Source=\"${source}\"${keyPath}/>\n")
    set(keyPath "")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

file(GLOB _examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.json)
file(GLOB _expected CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/expected/*)
list(SORT _examples)
list(SORT _expected)
_nx640_msi_files(NX640_MSI_EXAMPLES example ${_examples})
_nx640_msi_files(NX640_MSI_EXPECTED expected ${_expected})

file(RELATIVE_PATH NX640_MSI_DOCS ${_wxs_folder} ${PROJECT_SOURCE_DIR}/docs)
# Beside the programs: the licence and the README.
file(RELATIVE_PATH NX640_MSI_LICENSE ${_wxs_folder} ${PROJECT_SOURCE_DIR}/LICENSE)
file(RELATIVE_PATH NX640_MSI_README ${_wxs_folder} ${PROJECT_SOURCE_DIR}/README.md)
# The guides and the files they show, in docs\ beside the README: its links
# are relative.
file(GLOB _guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png
     ${PROJECT_SOURCE_DIR}/docs/*.schema.json)
list(SORT _guides)
_nx640_msi_files(NX640_MSI_GUIDES guide ${_guides})

# The SDK feature: the files cmake/Install.cmake installs for host projects,
# in the same folders under the installation folder. The programs are in that
# folder itself, not in bin/, so the installer has a CMake package of its own
# that names the module there.
file(GLOB _sdk_example CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/host-sdk/*)
list(SORT _sdk_example)
_nx640_msi_files(NX640_MSI_SDK_EXAMPLE sdk_example ${_sdk_example})
_nx640_msi_files(NX640_MSI_SDK_HOST_HEADERS sdk_host ${PROJECT_SOURCE_DIR}/host/ph_host.h)
_nx640_msi_files(NX640_MSI_SDK_PLUGIN_HEADERS sdk_plugin
                 ${PROJECT_SOURCE_DIR}/plugin/ph_interfaces.h)
_nx640_msi_files(NX640_MSI_SDK_PLATFORM_HEADERS sdk_platform ${PROJECT_SOURCE_DIR}/platform/com.h)
function(_nx640_msi_package_config)
  set(NX640_INSTALL_MODULE NX640.dll)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NX640Config.cmake.in
                                ${_wxs_folder}/sdk/NX640Config.cmake
                                INSTALL_DESTINATION ${NX640_INSTALL_CMAKEDIR}
                                PATH_VARS NX640_INSTALL_INCLUDEDIR NX640_INSTALL_MODULE)
endfunction()
_nx640_msi_package_config()
_nx640_msi_files(NX640_MSI_SDK_CMAKE sdk_cmake ${_wxs_folder}/sdk/NX640Config.cmake
                 ${CMAKE_BINARY_DIR}/package/NX640ConfigVersion.cmake)

configure_file(${PROJECT_SOURCE_DIR}/packaging/NX640.wxs.in ${_wxs_folder}/NX640.wxs.in @ONLY)
file(GENERATE OUTPUT ${_wxs_folder}/NX640.wxs INPUT ${_wxs_folder}/NX640.wxs.in)

if(NX640_WIXL AND NX640_MSIBUILD)
  add_custom_command(
    OUTPUT ${_wxs_folder}/files/NX640.dll ${_wxs_folder}/files/nx640-register.exe
           ${_wxs_folder}/files/nx640-host.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_wxs_folder}/files
    COMMAND ${CMAKE_STRIP} -o ${_wxs_folder}/files/NX640.dll $<TARGET_FILE:NX640>
    COMMAND ${CMAKE_STRIP} -o ${_wxs_folder}/files/nx640-register.exe $<TARGET_FILE:nx640-register>
    COMMAND ${CMAKE_STRIP} -o ${_wxs_folder}/files/nx640-host.exe $<TARGET_FILE:nx640-host>
    DEPENDS NX640 nx640-register nx640-host
    VERBATIM)
  add_custom_command(
    OUTPUT ${NX640_MSI}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/build-msi.sh ${_wxs_folder}/NX640.wxs ${NX640_MSI}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/build-msi.sh ${_wxs_folder}/NX640.wxs ${_wxs_folder}/files/NX640.dll
            ${_wxs_folder}/files/nx640-register.exe ${_wxs_folder}/files/nx640-host.exe
            ${_examples} ${_expected} ${_sdk_example} ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/host/ph_host.h
            ${PROJECT_SOURCE_DIR}/plugin/ph_interfaces.h ${PROJECT_SOURCE_DIR}/platform/com.h
            ${_wxs_folder}/sdk/NX640Config.cmake
            ${PROJECT_SOURCE_DIR}/docs/config.schema.json ${PROJECT_SOURCE_DIR}/docs/report.schema.json
            ${PROJECT_SOURCE_DIR}/docs/diff.schema.json ${_guides}
    COMMENT "Building the installer nx640-${NX640_PACKAGE_VERSION}.msi"
    VERBATIM)
  add_custom_target(nx640_msi ALL DEPENDS ${NX640_MSI})
else()
  message(WARNING "wixl or msibuild was not found: no installer is built "
                  "(scripts/install-deps.sh installs them)")
endif()
