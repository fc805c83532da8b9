# nx640-host diff: pairs of configurations and reports, and two builds of the
# component, one of them altered in one byte of its drive records.

# The altered build: the component's objects with the drive records made by
# a copy of the sub-unit objects built with NX640_TEST_ALTERED_RECORD.
get_target_property(nx640_subunit_sources nx640_subunits SOURCES)
list(TRANSFORM nx640_subunit_sources PREPEND ${PROJECT_SOURCE_DIR}/subunits/)
add_library(nx640_subunits_altered OBJECT ${nx640_subunit_sources})
target_link_libraries(nx640_subunits_altered PUBLIC nx640_platform)
target_compile_definitions(nx640_subunits_altered PRIVATE NX640_TEST_ALTERED_RECORD)
add_library(NX640_altered MODULE
  $<TARGET_OBJECTS:nx640_server> $<TARGET_OBJECTS:nx640_plugin>
  $<TARGET_OBJECTS:nx640_subunits_altered> $<TARGET_OBJECTS:nx640_platform>)
target_link_libraries(NX640_altered PRIVATE nx640_platform nx640_plugin nx640_server)
set_target_properties(NX640_altered PROPERTIES PREFIX "" OUTPUT_NAME NX640
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/altered
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/altered)
if(WIN32)
  target_sources(NX640_altered PRIVATE ${PROJECT_SOURCE_DIR}/server/NX640.def)
else()
  target_sources(NX640_altered PRIVATE ${PROJECT_SOURCE_DIR}/platform/module_entry_posix.cpp)
  set_target_properties(NX640_altered PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                 VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(NX640_altered PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/server/NX640.version -Wl,--no-undefined)
endif()
add_dependencies(nx640_test_support NX640_altered)

set(emulator)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
  set(emulator --emulator ${wine})
endif()
add_test(NAME host_diff_cases
         COMMAND ${NX640_PYTHON} ${NX640_HOST_TESTS}/diff/diff_cases.py
                 --host $<TARGET_FILE:nx640-host> --module $<TARGET_FILE:NX640>
                 --altered-module $<TARGET_FILE:NX640_altered>
                 --schema ${PROJECT_SOURCE_DIR}/docs/diff.schema.json
                 --examples ${PROJECT_SOURCE_DIR}/examples ${emulator})
set_tests_properties(host_diff_cases PROPERTIES TIMEOUT 120)

# The diff's page in headless Chromium (native builds): names that turn text
# around or are markup, a changed record on every sub-unit.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME host_diff_page
           COMMAND ${NX640_PYTHON} ${NX640_HOST_TESTS}/pages/check_diff_page.py
                   --host $<TARGET_FILE:nx640-host> --module $<TARGET_FILE:NX640>
                   --config ${NX640_HOST_TESTS}/pages/hostile-names.json)
  set_tests_properties(host_diff_page PROPERTIES TIMEOUT 120)
endif()
