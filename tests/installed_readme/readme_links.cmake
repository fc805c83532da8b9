# Every link of the installed README to a file (not a web page, not a place
# in the README itself) leads to a file of the install.
#   -DBUILD=<build folder>
include(${CMAKE_CURRENT_LIST_DIR}/../support/scratch_folder.cmake)
nx640_scratch_folder(WORK readme-links)

set(tree ${WORK}/install)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${tree}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  nx640_fail("cmake --install: exit status ${result}\n${output}")
endif()
set(folder ${tree}/share/doc/nx640)
if(NOT EXISTS ${folder}/README.md)
  nx640_fail("the install holds no share/doc/nx640/README.md")
endif()
file(READ ${folder}/README.md readme)
# [text](target) and ![text](target); a target may end in a #place. Square
# brackets and semicolons would split CMake's lists: out before matching.
string(REPLACE "](" "<link>" readme "${readme}")
string(REGEX REPLACE "[][;]" "" readme "${readme}")
string(REGEX MATCHALL "<link>[^)# ]+" links "${readme}")
if(NOT links)
  nx640_fail("no links to files found in the installed README")
endif()
set(dead)
foreach(link ${links})
  string(REPLACE "<link>" "" target "${link}")
  if(target MATCHES "^[a-z]+:")
    continue()
  endif()
  if(NOT EXISTS ${folder}/${target})
    list(APPEND dead ${target})
  endif()
endforeach()
if(dead)
  nx640_fail("the installed README links to files that the install does not hold beside it: "
             "${dead}")
endif()
nx640_remove_scratch_folder()
