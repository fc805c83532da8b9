# Reproducers of what fuzzing found (fuzz/), one case each, in the ordinary
# suite so that every leg runs them.
if(NOT WIN32)
  # The stand-in registry's file reader exists only in the native build.
  add_executable(fuzz_regressions_registry_test
                 ${CMAKE_CURRENT_LIST_DIR}/fuzz_regressions_registry_test.cpp)
  target_link_libraries(fuzz_regressions_registry_test PRIVATE nx640_registry_sandbox nx640_core
                        nx640_test_main)
  gtest_discover_tests(fuzz_regressions_registry_test NO_PRETTY_VALUES
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()

# The fuzzed host itself: its rules, and every seed of its corpus, on every
# leg. It reads its answers with FuzzedDataProvider.h, which comes with clang;
# only that header's folder goes on the path.
file(GLOB NX640_FUZZED_DATA_PROVIDER
     /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
if(NOT NX640_FUZZED_DATA_PROVIDER)
  message(FATAL_ERROR "FuzzedDataProvider.h is missing: run scripts/install-deps.sh (clang)")
endif()
list(GET NX640_FUZZED_DATA_PROVIDER 0 NX640_FUZZED_DATA_PROVIDER)
get_filename_component(NX640_FUZZED_DATA_PROVIDER_DIR ${NX640_FUZZED_DATA_PROVIDER} DIRECTORY)
nx640_add_test(fuzz_host_test ${CMAKE_CURRENT_LIST_DIR}/fuzz_host_test.cpp
               ${PROJECT_SOURCE_DIR}/fuzz/fuzz_host.cpp ${PROJECT_SOURCE_DIR}/fuzz/plugin_run.cpp
               WHITEBOX)
target_include_directories(fuzz_host_test PRIVATE ${NX640_FUZZED_DATA_PROVIDER_DIR})
target_compile_definitions(fuzz_host_test PRIVATE
  NX640_HOST_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus/host")
