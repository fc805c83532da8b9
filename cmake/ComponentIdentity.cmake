# The component's identity as its sources state it: the class id, the component
# name, the vendor, the version text and the ProgID prefix. The installer's
# registry table and the package versions are made from these, so that they
# cannot drift from what the registration routine writes. A change to one of
# the files makes CMake configure again.
#
# Sets NX640_CLASS_ID_TEXT ({XXXXXXXX-...}, upper case), NX640_COMPONENT_NAME,
# NX640_VENDOR, NX640_VERSION_TEXT, NX640_PROGID_INDEPENDENT,
# NX640_PROGID_DEPENDENT and NX640_PACKAGE_VERSION (5.1.0003 gives 5.1.3).

set(_identity_header ${PROJECT_SOURCE_DIR}/plugin/CPhNX640RK.h)
set(_ids_header ${PROJECT_SOURCE_DIR}/plugin/ph_interfaces.h)
set(_server_source ${PROJECT_SOURCE_DIR}/server/stddll.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_identity_header} ${_ids_header} ${_server_source})

# The text of the character array constant `name` in file.
function(_nx640_text_constant file name out)
  file(READ ${file} content)
  if(NOT content MATCHES "constexpr char ${name}\\[\\] = \"([^\"]*)\";")
    message(FATAL_ERROR "${file} has no constant ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

_nx640_text_constant(${_identity_header} kComponentName NX640_COMPONENT_NAME)
_nx640_text_constant(${_identity_header} kVendorText NX640_VENDOR)
_nx640_text_constant(${_identity_header} kVersionText NX640_VERSION_TEXT)
_nx640_text_constant(${_server_source} kProgIdPrefix _prefix)
set(NX640_PROGID_INDEPENDENT "${_prefix}${NX640_COMPONENT_NAME}")
set(NX640_PROGID_DEPENDENT "${NX640_PROGID_INDEPENDENT}.${NX640_VERSION_TEXT}")

# The class id's initializer: {Data1, Data2, Data3, {eight bytes}}.
file(READ ${_ids_header} _ids)
if(NOT _ids MATCHES "CLSID_CPhNX640RK = ({[^;]*});")
  message(FATAL_ERROR "${_ids_header} has no initializer of CLSID_CPhNX640RK")
endif()
string(REGEX MATCHALL "0x[0-9A-Fa-f]+" _numbers "${CMAKE_MATCH_1}")
list(LENGTH _numbers _count)
if(NOT _count EQUAL 11)
  message(FATAL_ERROR "${_ids_header}: CLSID_CPhNX640RK has ${_count} numbers, not 11")
endif()
set(_parts)
set(index 0)
foreach(_number ${_numbers})
  string(SUBSTRING "${_number}" 2 -1 _part)
  # Each field padded to its width: 8, 4, 4 hex digits, then two per byte.
  if(index EQUAL 0)
    set(_width 8)
  elseif(index LESS 3)
    set(_width 4)
  else()
    set(_width 2)
  endif()
  string(LENGTH "${_part}" _length)
  while(_length LESS _width)
    set(_part "0${_part}")
    math(EXPR _length "${_length} + 1")
  endwhile()
  string(TOUPPER "${_part}" _part)
  list(APPEND _parts ${_part})
  math(EXPR index "${index} + 1")
endforeach()
list(GET _parts 0 _d1)
list(GET _parts 1 _d2)
list(GET _parts 2 _d3)
list(SUBLIST _parts 3 2 _d4a)
list(SUBLIST _parts 5 6 _d4b)
string(JOIN "" _d4a ${_d4a})
string(JOIN "" _d4b ${_d4b})
set(NX640_CLASS_ID_TEXT "{${_d1}-${_d2}-${_d3}-${_d4a}-${_d4b}}")

# "2010-05-14, 5.1.0003.0": major, minor and build, without leading zeros.
if(NOT NX640_VERSION_TEXT MATCHES "([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.[0-9]+$")
  message(FATAL_ERROR "the version text '${NX640_VERSION_TEXT}' does not end in a.b.c.d")
endif()
math(EXPR _major "${CMAKE_MATCH_1}")
math(EXPR _minor "${CMAKE_MATCH_2}")
math(EXPR _build "${CMAKE_MATCH_3}")
set(NX640_PACKAGE_VERSION "${_major}.${_minor}.${_build}")
