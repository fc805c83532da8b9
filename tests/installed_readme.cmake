# The installed README's links into the repository (docs/) work from the
# install.
add_test(NAME installed_readme_links
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/installed_readme/readme_links.cmake)
