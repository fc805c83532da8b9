# The unit tree library's own helpers.
nx640_add_test(hex_text_test ${CMAKE_CURRENT_LIST_DIR}/hex_text_test.cpp)
