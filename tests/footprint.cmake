# Heap allocations during the passes, counted by a replaced global operator
# new in the test program, and the stack depth of a very long compilation.
if(WIN32)
  # The DLL links its own static C++ runtime, whose operator new a replacement
  # in the test program cannot reach: count with the component linked in.
  nx640_add_test(footprint_test ${CMAKE_CURRENT_LIST_DIR}/footprint_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/replaced_allocator.cpp WHITEBOX)
  target_compile_definitions(footprint_test PRIVATE NX640_FOOTPRINT_LINKED)
else()
  # NX640.so uses the shared C++ runtime and so the program's operator new.
  nx640_add_test(footprint_test ${CMAKE_CURRENT_LIST_DIR}/footprint_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/support/replaced_allocator.cpp)
endif()

nx640_add_test(stack_depth_test ${CMAKE_CURRENT_LIST_DIR}/stack_depth_test.cpp)
