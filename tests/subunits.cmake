# The sub-unit handles, their records and the handle factory, driven directly
# through the test host: internal routines, so the component is linked in.
nx640_add_test(subunits_test ${CMAKE_CURRENT_LIST_DIR}/support/subunit_fixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/sub_unit_walk_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/drive_record_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/special_io_record_test.cpp WHITEBOX)
# The factory's program replaces the allocator to make allocation fail.
nx640_add_test(handle_factory_test ${CMAKE_CURRENT_LIST_DIR}/support/subunit_fixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/handle_factory_test.cpp WHITEBOX)
