# Registration: the routines linked in, the command, and activation through the
# registry. Natively every test has a stand-in registry file of its own; under
# Wine they share the prefix's registry and so take one RESOURCE_LOCK.
set(NX640_REGISTRATION_TESTS ${CMAKE_CURRENT_LIST_DIR}/registration)

# Its own support library (the sandbox and the module loader), so that these
# tests need no unit tree.
add_library(nx640_registry_sandbox STATIC ${CMAKE_CURRENT_LIST_DIR}/support/registry_sandbox.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/support/loaded_module.cpp)
target_include_directories(nx640_registry_sandbox PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nx640_registry_sandbox PUBLIC nx640_platform nx640_activation gmock gtest)
target_compile_definitions(nx640_registry_sandbox PUBLIC
  NX640_MODULE_FILE="$<TARGET_FILE_NAME:NX640>")
add_dependencies(nx640_registry_sandbox NX640)

# A module that loads but is not the component.
add_library(nx640_not_component MODULE ${NX640_REGISTRATION_TESTS}/not_component.cpp)
set_target_properties(nx640_not_component PROPERTIES PREFIX "")

function(nx640_registration_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE nx640_registry_sandbox nx640_test_main)
  set(lock)
  if(WIN32)
    set(lock RESOURCE_LOCK nx640_registry)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                       PROPERTIES ENVIRONMENT "NX640_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                  ${lock})
endfunction()

nx640_registration_test(registration_test ${NX640_REGISTRATION_TESTS}/registration_test.cpp)
target_link_libraries(registration_test PRIVATE nx640_core)

nx640_registration_test(registration_command_test ${NX640_REGISTRATION_TESTS}/command_test.cpp)
target_link_libraries(registration_command_test PRIVATE nx640_registration)
target_compile_definitions(registration_command_test PRIVATE
  NX640_OTHER_MODULE_FILE="$<TARGET_FILE_NAME:nx640_not_component>")
add_dependencies(registration_command_test nx640_not_component nx640-register)
# The program with its address space capped: natively, and not with the
# sanitizers, whose shadow memory needs more address space than the cap.
if(NOT WIN32 AND NOT NX640_SANITIZE)
  target_compile_definitions(registration_command_test PRIVATE NX640_CAPPED_PROGRAM_TESTS)
endif()

nx640_registration_test(activation_test ${NX640_REGISTRATION_TESTS}/activation_test.cpp)
add_dependencies(activation_test nx640-register NX640)
if(NOT WIN32)
  # A module that marks the current folder when loaded: activation by class
  # id must never load it from where the host was started.
  add_library(nx640_planted_module MODULE ${NX640_REGISTRATION_TESTS}/planted_module.cpp)
  set_target_properties(nx640_planted_module PROPERTIES PREFIX "")
  add_dependencies(activation_test nx640-host nx640_planted_module)
  target_compile_definitions(activation_test PRIVATE
    NX640_PLANTED_MODULE_FILE="$<TARGET_FILE_NAME:nx640_planted_module>"
    NX640_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()

if(NOT WIN32)
  nx640_registration_test(standin_registry_test
                          ${NX640_REGISTRATION_TESTS}/standin_registry_test.cpp)
endif()

if(NOT WIN32)
  nx640_registration_test(registry_file_test ${NX640_REGISTRATION_TESTS}/registry_file_test.cpp)
  target_link_libraries(registry_file_test PRIVATE nx640_registration)
  # A 100 MB registry file takes 5 s natively; the sanitizers' Debug build is
  # some twenty times slower and takes a tenth of it.
  if(NX640_SANITIZE)
    target_compile_definitions(registry_file_test PRIVATE NX640_LARGE_REGISTRY_MB=10)
  else()
    target_compile_definitions(registry_file_test PRIVATE NX640_LARGE_REGISTRY_MB=100)
  endif()
endif()

if(NOT WIN32)
  nx640_registration_test(registration_race_test
                          ${NX640_REGISTRATION_TESTS}/registration_race_test.cpp)
  add_dependencies(registration_race_test nx640-register NX640)
endif()
