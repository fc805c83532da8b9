# nx640-host: in process (bad input, exit statuses, faults, --save, activation
# by class id, a large plant, deep files, out of memory), and the program itself on every example against the checked-in
# reports; the Windows leg compares with the same files, so its reports are
# byte for byte the native ones.
set(NX640_HOST_TESTS ${CMAKE_CURRENT_LIST_DIR}/host_app)

add_executable(host_app_test ${NX640_HOST_TESTS}/host_app_test.cpp
                             ${NX640_HOST_TESTS}/config_reading_test.cpp
                             ${NX640_HOST_TESTS}/descriptor_output_test.cpp)
target_link_libraries(host_app_test PRIVATE nx640_registry_sandbox nx640_host_cli nx640_test_support
                      nx640_test_main)
target_compile_definitions(host_app_test PRIVATE NX640_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(host_app_test NX640)
set(lock)
if(WIN32)
  # Activation by class id goes through the prefix's registry.
  set(lock RESOURCE_LOCK nx640_registry)
endif()
gtest_discover_tests(host_app_test NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                     DISCOVERY_TIMEOUT 120
                     WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} PROPERTIES ${lock})

# A plant of thousands of modules, files nested too deeply, running out of
# memory. Its own program: it replaces the global operator new.
add_executable(host_scale_test ${NX640_HOST_TESTS}/host_scale_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/replaced_allocator.cpp)
target_link_libraries(host_scale_test PRIVATE nx640_host_cli nx640_test_support nx640_test_main)
add_dependencies(host_scale_test NX640 nx640-host)
# The program with its address space capped: natively, and not with the
# sanitizers, whose shadow memory needs more address space than the cap.
if(NOT WIN32 AND NOT NX640_SANITIZE)
  target_compile_definitions(host_scale_test PRIVATE NX640_CAPPED_PROGRAM_TESTS)
endif()
gtest_discover_tests(host_scale_test NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                     DISCOVERY_TIMEOUT 120
                     WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The pieces of the reading and report pipeline: packed modules, JSON
# written straight and as a tree of values.
add_executable(host_pipeline_test ${NX640_HOST_TESTS}/host_pipeline_test.cpp
                                  ${NX640_HOST_TESTS}/json_layout_test.cpp)
target_link_libraries(host_pipeline_test PRIVATE nx640_host_cli nx640_test_main)
gtest_discover_tests(host_pipeline_test NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)

# label | command and options | example | expected report | exit status
set(NX640_HOST_REPORTS
  "default|run|default.json|default.txt|0"
  "default_json|run --json|default.json|default.report.json|0"
  "extension_not_adjacent|run|extension-not-adjacent.json|extension-not-adjacent.txt|0"
  "host_write_fault|run|host-write-fault.json|host-write-fault.txt|1"
  "host_write_fault_trace|run --trace|host-write-fault.json|host-write-fault.trace.txt|1"
  "mask_length_mismatch|run|mask-length-mismatch.json|mask-length-mismatch.txt|0"
  "missing_dataset_id|run|missing-dataset-id.json|missing-dataset-id.txt|0"
  "overlong_records|run|overlong-records.json|overlong-records.txt|0"
  "too_many_drives|run|too-many-drives.json|too-many-drives.txt|0"
  "unsupported_channel_kind|run|unsupported-channel-kind.json|unsupported-channel-kind.txt|1"
  "unused_high_priority|run|unused-high-priority.json|unused-high-priority.txt|0"
  "default_html|run --html -|default.json|default.html|0"
  "extension_not_adjacent_html|run --html -|extension-not-adjacent.json|extension-not-adjacent.html|0"
  "host_write_fault_html|run --html -|host-write-fault.json|host-write-fault.html|1"
  "host_write_fault_trace_html|run --trace --html -|host-write-fault.json|host-write-fault.trace.html|1"
  "mask_length_mismatch_html|run --html -|mask-length-mismatch.json|mask-length-mismatch.html|0"
  "missing_dataset_id_html|run --html -|missing-dataset-id.json|missing-dataset-id.html|0"
  "overlong_records_html|run --html -|overlong-records.json|overlong-records.html|0"
  "too_many_drives_html|run --html -|too-many-drives.json|too-many-drives.html|0"
  "unsupported_channel_kind_html|run --html -|unsupported-channel-kind.json|unsupported-channel-kind.html|1"
  "unused_high_priority_html|run --html -|unused-high-priority.json|unused-high-priority.html|0"
)
foreach(row ${NX640_HOST_REPORTS})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 command)
  list(GET fields 2 example)
  list(GET fields 3 expected)
  list(GET fields 4 status)
  add_test(NAME host_report_${label}
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DHOST=$<TARGET_FILE:nx640-host> -DMODULE=$<TARGET_FILE:NX640>
                   "-DCOMMAND=${command}" -DCONFIG=${PROJECT_SOURCE_DIR}/examples/${example}
                   -DEXPECTED=${PROJECT_SOURCE_DIR}/examples/expected/${expected}
                   -DSTATUS=${status} -P ${NX640_HOST_TESTS}/compare_report.cmake)
endforeach()

# A report that cannot be written fails the run, with the system's reason.
# label | mode | command | status | reason | registry file | file written | text it must not hold
set(run "run --module $<TARGET_FILE:NX640> ${PROJECT_SOURCE_DIR}/examples/default.json")
# @SCRATCH@: the test's own scratch folder (unwritable_output.cmake).
set(saved @SCRATCH@/saved.json)
set(registry @SCRATCH@/registry.reg)
set(NX640_HOST_OUTPUTS
  "full_text|full|${run}|2|No space left on device|||"
  "full_json|full|${run} --json|2|No space left on device|||"
  "full_page|full|${run} --html -|2|No space left on device|||"
  "full_failed_pass|full|run --module $<TARGET_FILE:NX640> ${PROJECT_SOURCE_DIR}/examples/host-write-fault.json|2|No space left on device|||"
  "full_validate|full|validate ${PROJECT_SOURCE_DIR}/examples/default.json|2|No space left on device|||"
  "full_help|full|help|2|No space left on device|||"
)
if(NOT WIN32)
  # Closed, natively (under Wine the loader itself takes the descriptor
  # over). A file opened during the run gets the free descriptor 1: the
  # report must not end up in it.
  list(APPEND NX640_HOST_OUTPUTS
    "closed_save|closed|${run} --save ${saved}|2|Bad file descriptor||${saved}|plug-in:"
    "closed_register|closed|register $<TARGET_FILE:NX640>|2|Bad file descriptor|${registry}|${registry}|registry:"
  )
endif()
foreach(row ${NX640_HOST_OUTPUTS})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 mode)
  list(GET fields 2 command)
  list(GET fields 3 status)
  list(GET fields 4 reason)
  list(GET fields 5 registry_file)
  list(GET fields 6 kept)
  list(GET fields 7 kept_without)
  add_test(NAME host_output_${label}
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DHOST=$<TARGET_FILE:nx640-host> "-DCOMMAND=${command}" -DMODE=${mode}
                   -DSTATUS=${status} "-DREASON=${reason}" -DREGISTRY=${registry_file}
                   -DKEPT=${kept} -DKEPT_WITHOUT=${kept_without}
                   -P ${NX640_HOST_TESTS}/unwritable_output.cmake)
endforeach()

# A configuration read from a file, "-", /dev/stdin piped and redirected, a
# FIFO and a pipe by name gives the same (POSIX shells and FIFOs: native).
if(NOT WIN32)
  add_test(NAME host_piped_input
           COMMAND bash ${NX640_HOST_TESTS}/piped_input.sh $<TARGET_FILE:nx640-host>
                   $<TARGET_FILE:NX640> ${PROJECT_SOURCE_DIR}/examples)
endif()

# --module with a bare file name loads the file in the current folder.
add_test(NAME host_bare_module_name
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DHOST=$<TARGET_FILE:nx640-host> -DMODULE=$<TARGET_FILE:NX640>
                 -DCONFIG=${PROJECT_SOURCE_DIR}/examples/default.json
                 -DEXPECTED=${PROJECT_SOURCE_DIR}/examples/expected/default.txt
                 -P ${NX640_HOST_TESTS}/bare_module_name.cmake)

# The page in headless Chromium (native builds; the Windows leg's pages are
# compared byte for byte above): the default example, whose screenshot the
# README shows; names that are markup; names with a right-to-left override,
# control characters and 10,000 characters; many modules, most of them folded
# (with names that are markup, characters of up to four bytes and names with
# line ends and control characters);
# a configuration with a warning, which the page shows in its own section.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # label | configuration | further options
  set(NX640_HOST_PAGES
    "default|examples/default.json|--screenshot ${CMAKE_CURRENT_BINARY_DIR}/host_page_default.png"
    "special_names|tests/host_app/pages/special-names.json|"
    "hostile_names|tests/host_app/pages/hostile-names.json|"
    "folded_modules|tests/host_app/pages/special-names.json|--copies 20"
    "folded_wide_characters|tests/host_app/pages/wide-characters.json|--copies 20"
    "folded_hostile_names|tests/host_app/pages/hostile-names.json|--copies 20"
    "warnings|examples/too-many-drives.json|"
  )
  foreach(row ${NX640_HOST_PAGES})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 label)
    list(GET fields 1 config)
    list(GET fields 2 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    add_test(NAME host_page_${label}
             COMMAND ${Python3_EXECUTABLE} ${NX640_HOST_TESTS}/pages/check_page.py
                     --host $<TARGET_FILE:nx640-host> --module $<TARGET_FILE:NX640>
                     --config ${PROJECT_SOURCE_DIR}/${config} ${options})
    set_tests_properties(host_page_${label} PROPERTIES TIMEOUT 120)
  endforeach()
endif()

# nx640-host's outputs on one file: --save and --html on standard output's
# file, on each other and on the configuration, with standard output a file,
# a pipe and /dev/null. Under Wine the cases that need POSIX paths are listed
# as not applying.
find_program(NX640_PYTHON python3 REQUIRED)
set(emulator)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
  set(emulator --emulator ${wine})
endif()
add_test(NAME host_output_files
         COMMAND ${NX640_PYTHON} ${NX640_HOST_TESTS}/output_files.py
                 --host $<TARGET_FILE:nx640-host> --module $<TARGET_FILE:NX640>
                 --config ${PROJECT_SOURCE_DIR}/examples/default.json ${emulator})

# Every example's --json report, plain and with --trace, against the report's
# JSON Schema (docs/report.schema.json), so that the schema and the program
# cannot drift apart.
file(GLOB NX640_EXAMPLES RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.json)
foreach(example ${NX640_EXAMPLES})
  string(REGEX REPLACE "\\.json$" "" label ${example})
  string(REPLACE "-" "_" label ${label})
  foreach(variant "run" "run --trace")
    set(name host_report_schema_${label})
    if(variant MATCHES "trace")
      set(name ${name}_trace)
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                     -DHOST=$<TARGET_FILE:nx640-host> -DMODULE=$<TARGET_FILE:NX640>
                     "-DCOMMAND=${variant}" -DCONFIG=${PROJECT_SOURCE_DIR}/examples/${example}
                     -DPYTHON=${NX640_PYTHON} -DVALIDATOR=${NX640_HOST_TESTS}/validate_report.py
                     -DSCHEMA=${PROJECT_SOURCE_DIR}/docs/report.schema.json
                     -P ${NX640_HOST_TESTS}/check_report_schema.cmake)
  endforeach()
endforeach()

# The schema ties each pass's success to its closing message and failed call,
# and the report's success to its passes: a report broken in each of these
# ways is refused.
set(configs ${PROJECT_SOURCE_DIR}/examples/default.json
            ${PROJECT_SOURCE_DIR}/examples/host-write-fault.json)
add_test(NAME host_report_schema_refuses_broken_reports
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DHOST=$<TARGET_FILE:nx640-host> -DMODULE=$<TARGET_FILE:NX640>
                 "-DCONFIGS=${configs}" -DPYTHON=${NX640_PYTHON}
                 -DBREAKER=${NX640_HOST_TESTS}/broken_reports.py
                 -DSCHEMA=${PROJECT_SOURCE_DIR}/docs/report.schema.json
                 -P ${NX640_HOST_TESTS}/broken_reports.cmake)

# Standard error and standard output in whole lines, each write(2) ending at a
# line end, so that runs sharing a log never tear a line. Natively: the
# streams are SOCK_SEQPACKET sockets, which keep every write's bounds.
if(NOT WIN32)
  add_test(NAME host_whole_lines
           COMMAND ${NX640_PYTHON} ${NX640_HOST_TESTS}/whole_lines.py
                   --host $<TARGET_FILE:nx640-host> --module $<TARGET_FILE:NX640>
                   --config ${PROJECT_SOURCE_DIR}/examples/too-many-drives.json)
endif()

# The wings of tools/host include no header of a wing above them (the sources
# are the same on every build, so the native one checks them).
if(NOT WIN32)
  add_test(NAME host_layers COMMAND ${NX640_HOST_TESTS}/host_layers_test.sh ${PROJECT_SOURCE_DIR})
endif()
