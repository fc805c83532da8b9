# The start of GoogleTest's watcher thread in the test main (main/): under Wine a
# program that exits right after its first SCOPED_TRACE, run 400 times with 15
# at once on two CPUs, never crashes. Natively there is no such thread.
if(WIN32)
  add_executable(exit_after_trace_test ${CMAKE_CURRENT_LIST_DIR}/main/exit_after_trace.cpp)
  target_link_libraries(exit_after_trace_test PRIVATE nx640_test_main)
  add_test(NAME exit_after_trace_many_at_once
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/main/run_many.sh 400 15 0,1
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:exit_after_trace_test>)
  set_tests_properties(exit_after_trace_many_at_once PROPERTIES PROCESSORS 2)
endif()
