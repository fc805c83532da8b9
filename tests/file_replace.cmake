# Replacing files: both writers (nx640-host --save and the stand-in registry's
# file) over links, modes, devices, FIFOs, folders and read-only targets, and
# a writer killed in the middle of a write. Natively: the targets are made with
# symlink, mknod and mkfifo, and the killed writer is a forked child. On
# Windows, --save over the targets that Windows has.
if(NOT WIN32)
  add_executable(file_replace_test ${CMAKE_CURRENT_LIST_DIR}/file_replace/writers_test.cpp)
  target_link_libraries(file_replace_test PRIVATE nx640_registry_sandbox nx640_host_cli
                        nx640_registration nx640_test_support nx640_test_main)
  target_compile_definitions(file_replace_test PRIVATE NX640_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(file_replace_test NX640)
  gtest_discover_tests(file_replace_test NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
if(WIN32)
  add_executable(file_replace_test ${CMAKE_CURRENT_LIST_DIR}/file_replace/save_target_windows_test.cpp)
  target_link_libraries(file_replace_test PRIVATE nx640_host_cli nx640_test_support nx640_test_main)
  target_compile_definitions(file_replace_test PRIVATE NX640_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(file_replace_test NX640)
  gtest_discover_tests(file_replace_test NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
