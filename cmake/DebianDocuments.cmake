# The documents a Debian package carries, made at configure time so that
# `cmake --install` needs no build step for them: the copyright file (the
# licence's text in the machine-readable format), the changelog and the
# manual pages, each compressed with gzip -9n (no name, no time stamp).
find_program(NX640_GZIP gzip REQUIRED)
set(_documents ${CMAKE_BINARY_DIR}/package/doc)
file(MAKE_DIRECTORY ${_documents})

# The licence as the copyright file's License paragraph: each line indented by
# one space, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
string(REGEX REPLACE "\n$" "" _licence "${_licence}")
string(REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REPLACE "\n" "\n " NX640_LICENSE_PARAGRAPHS " ${_licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${_documents}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${_documents}/changelog @ONLY)

# _nx640_gzip(SOURCE DESTINATION): DESTINATION is SOURCE compressed.
function(_nx640_gzip source destination)
  execute_process(COMMAND ${NX640_GZIP} -9nc ${source} OUTPUT_FILE ${destination}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

_nx640_gzip(${_documents}/changelog ${_documents}/changelog.gz)
install(FILES ${_documents}/copyright ${_documents}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(_man_pages nx640-host.1 nx640-register.1)
foreach(page ${_man_pages})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/docs/man/${page})
  _nx640_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${_documents}/${page}.gz)
  install(FILES ${_documents}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
