# The analysis and compilation passes of whole modules, through the built module.
nx640_add_test(passes_test ${CMAKE_CURRENT_LIST_DIR}/analyze_pass_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/compile_pass_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/module_pass_test.cpp)
