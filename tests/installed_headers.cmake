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
  find_program(NX640_HEADER_GXX g++ REQUIRED)
  find_program(NX640_HEADER_CLANGXX clang++ REQUIRED)
  list(APPEND header_compilers "gxx|${NX640_HEADER_GXX}" "clang|${NX640_HEADER_CLANGXX}")
endif()
foreach(row ${header_compilers})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 compiler)
  foreach(standard 14 17 20)
    add_test(NAME installed_headers_${label}_cxx${standard}
             COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCOMPILER=${compiler}
                     -DSTANDARD=${standard} -DWINDOWS=$<BOOL:${WIN32}>
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                     -DSOURCES=${NX640_HEADER_TESTS}
                     -P ${NX640_HEADER_TESTS}/compile_headers.cmake)
  endforeach()
endforeach()
