# The Windows installer, nx640-<version>.msi, built with wixl from
# packaging/NX640.wxs.in in every Windows build: the texts and ids of its
# registry table come from the component's sources (ComponentIdentity.cmake),
# the file paths from the build (file(GENERATE) fills in the targets' files).
find_program(NX640_WIXL wixl)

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
configure_file(${PROJECT_SOURCE_DIR}/packaging/NX640.wxs.in ${_wxs_folder}/NX640.wxs.in @ONLY)
file(GENERATE OUTPUT ${_wxs_folder}/NX640.wxs INPUT ${_wxs_folder}/NX640.wxs.in)

if(NX640_WIXL)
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
    COMMAND ${NX640_WIXL} -a x86 -o ${NX640_MSI} ${_wxs_folder}/NX640.wxs
    DEPENDS ${_wxs_folder}/NX640.wxs ${_wxs_folder}/files/NX640.dll
            ${_wxs_folder}/files/nx640-register.exe ${_wxs_folder}/files/nx640-host.exe
            ${_examples} ${_expected} ${PROJECT_SOURCE_DIR}/docs/config.schema.json
            ${PROJECT_SOURCE_DIR}/docs/report.schema.json
    COMMENT "Building the installer nx640-${NX640_PACKAGE_VERSION}.msi"
    VERBATIM)
  add_custom_target(nx640_msi ALL DEPENDS ${NX640_MSI})
else()
  message(WARNING "wixl was not found: no installer is built (scripts/install-deps.sh installs it)")
endif()
