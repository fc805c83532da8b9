# Channel kind codes and the module record: internal members, linked in.
nx640_add_test(classification_test ${CMAKE_CURRENT_LIST_DIR}/classification_test.cpp WHITEBOX)
