# Installing and packaging: the SDK example built against the install tree
# (natively and, in the Windows build, with mingw and run under Wine), the
# packages' contents (and lintian's verdict on the .deb), the manual pages, and
# the Windows installer under Wine.
set(NX640_PACKAGING_TESTS ${CMAKE_CURRENT_LIST_DIR}/packaging)

set(sdk_arguments -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}/examples/host-sdk
                  -DWORK=${CMAKE_CURRENT_BINARY_DIR}/sdk-host)
if(NX640_SANITIZE)
  list(APPEND sdk_arguments -DSANITIZE=ON)
endif()
if(WIN32)
  list(APPEND sdk_arguments -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} -DSUFFIX=.exe
       "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DMODULE_ARGUMENT=ON)
endif()
add_test(NAME sdk_host_install_tree
         COMMAND ${CMAKE_COMMAND} ${sdk_arguments} -P ${NX640_PACKAGING_TESTS}/sdk_host.cmake)
set_tests_properties(sdk_host_install_tree PROPERTIES FIXTURES_SETUP nx640_sdk_host)

# The CPack packages. Not in the sanitized build: its packages would only be
# slower to make (its programs are several times the size).
if(NOT NX640_SANITIZE)
  set(windows OFF)
  if(WIN32)
    set(windows ON)
  endif()
  add_test(NAME packages
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                   -DVERSION=${NX640_PACKAGE_VERSION} -DWINDOWS=${windows}
                   -P ${NX640_PACKAGING_TESTS}/packages.cmake)
endif()

# The .deb on a bare Debian 12 (tests/packaging/chroot_test.sh): needs root,
# debootstrap and Debian's archive, so only where asked for.
if(NX640_CHROOT_TEST)
  add_test(NAME deb_bare_chroot
           COMMAND ${NX640_PACKAGING_TESTS}/chroot_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/chroot)
  set_tests_properties(deb_bare_chroot PROPERTIES TIMEOUT 900)
endif()

if(NOT WIN32)
  add_test(NAME man_pages
           COMMAND ${NX640_PACKAGING_TESTS}/man_pages_test.sh ${PROJECT_SOURCE_DIR}/docs/man
                   $<TARGET_FILE:nx640-host> $<TARGET_FILE:nx640-register>)
endif()

if(WIN32)
  if(NX640_WIXL AND NX640_MSIBUILD)
    add_test(NAME msi_install
             COMMAND ${NX640_PACKAGING_TESTS}/msi_test.sh ${NX640_MSI}
                     ${CMAKE_BINARY_DIR}/packaging/NX640.wxs
                     ${CMAKE_CURRENT_BINARY_DIR}/sdk-host/build/sdk-host.exe ${PROJECT_SOURCE_DIR}
                     ${CMAKE_CURRENT_BINARY_DIR}/msi ${CMAKE_TOOLCHAIN_FILE})
    # Its own prefix: it shares no registry with the other tests.
    set_tests_properties(msi_install PROPERTIES FIXTURES_REQUIRED nx640_sdk_host)
  else()
    add_test(NAME msi_install COMMAND ${CMAKE_COMMAND} -E echo
             "wixl or msibuild is missing: run scripts/install-deps.sh")
    set_tests_properties(msi_install PROPERTIES WILL_FAIL ON)
  endif()
endif()
