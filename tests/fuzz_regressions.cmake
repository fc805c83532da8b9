# Reproducers of what fuzzing found (fuzz/), one case each, in the ordinary
# suite so that every leg runs them.
if(NOT WIN32)
  # The stand-in registry's file reader exists only in the native build.
  add_executable(fuzz_regressions_registry_test
                 ${CMAKE_CURRENT_LIST_DIR}/fuzz_regressions_registry_test.cpp)
  target_link_libraries(fuzz_regressions_registry_test PRIVATE nx640_registry_sandbox nx640_core
                        gmock_main)
  gtest_discover_tests(fuzz_regressions_registry_test DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
