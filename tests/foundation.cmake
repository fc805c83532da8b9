# The module, its class factory and the plug-in object, through the built module.
nx640_add_test(factory_test ${CMAKE_CURRENT_LIST_DIR}/factory_test.cpp)
nx640_add_test(plugin_object_test ${CMAKE_CURRENT_LIST_DIR}/plugin_object_test.cpp)
# The reporter, the base classes and the lock count are internal: linked in.
nx640_add_test(internals_test ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/base_classes_test.cpp WHITEBOX)

# The export tables of both modules, and the DLL's machine type.
if(WIN32)
  find_program(NX640_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
  add_test(NAME module_exports
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh dll $<TARGET_FILE:NX640>
                   ${NX640_OBJDUMP})
else()
  add_test(NAME module_exports
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh so $<TARGET_FILE:NX640>)
endif()

# The module loader and the activation that the tools, tests, benchmarks and
# fuzz targets share.
nx640_add_test(module_loading_test ${CMAKE_CURRENT_LIST_DIR}/module_loading_test.cpp)

# The record layout header that hosts include, compiled as C++14.
add_library(records_header_cxx14 OBJECT ${CMAKE_CURRENT_LIST_DIR}/support/records_header_cxx14.cpp)
target_include_directories(records_header_cxx14 PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(records_header_cxx14 PROPERTIES CXX_STANDARD 14 CXX_EXTENSIONS OFF)
