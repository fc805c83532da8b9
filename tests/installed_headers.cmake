# The headers a host is built against, as installed: each one alone and all
# of them together compile as C++14, C++17 and C++20 with -Wall -Wextra
# -Werror -pedantic, with g++ and clang natively and with the mingw compiler
# in the Windows build; two translation units that include them all link into
# one program, which checks the binary layout and runs (under Wine for
# Windows).
set(NX640_HEADER_TESTS ${CMAKE_CURRENT_LIST_DIR}/installed_headers)

# label | compiler
set(header_compilers)
if(WIN32)
  list(APPEND header_compilers "mingw|${CMAKE_CXX_COMPILER}")
else()
  # Whichever compiler the build uses, both: a compiler that is missing
  # fails its tests (the configuration of the build does not).
  find_program(NX640_HEADER_GXX g++)
  find_program(NX640_HEADER_CLANGXX clang++)
  list(APPEND header_compilers "gxx|${NX640_HEADER_GXX}" "clang|${NX640_HEADER_CLANGXX}")
endif()
foreach(row ${header_compilers})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 compiler)
  if(NOT compiler)
    add_test(NAME installed_headers_${label}
             COMMAND ${CMAKE_COMMAND} -E echo "the ${label} compiler is missing: run scripts/install-deps.sh")
    set_tests_properties(installed_headers_${label} PROPERTIES WILL_FAIL ON)
    continue()
  endif()
  foreach(standard 14 17 20)
    add_test(NAME installed_headers_${label}_cxx${standard}
             COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCOMPILER=${compiler}
                     -DSTANDARD=${standard} -DWINDOWS=$<BOOL:${WIN32}>
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                     -DSOURCES=${NX640_HEADER_TESTS}
                     -P ${NX640_HEADER_TESTS}/compile_headers.cmake)
  endforeach()
endforeach()
