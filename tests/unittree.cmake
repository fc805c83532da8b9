# The unit tree library's own helpers.
nx640_add_test(hex_text_test ${CMAKE_CURRENT_LIST_DIR}/hex_text_test.cpp)
# Lookups by index in the sorted arrays that hold definitions and parameters.
nx640_add_test(index_map_test ${CMAKE_CURRENT_LIST_DIR}/index_map_test.cpp)
# Which call of the tree host each fault answers.
nx640_add_test(tree_host_fault_test ${CMAKE_CURRENT_LIST_DIR}/tree_host_fault_test.cpp)
