# Code generation options for the plug-in's own objects (plugin/, subunits/).
#
# Every host call the passes make passes seven arguments, one of them on the
# stack. With the outgoing argument area set up once in the prologue, a call
# stores that argument instead of adjusting the stack pointer around it (a
# push and two pops fewer per call). GCC on x86-64 only: clang has no such
# option (so clang-tidy wants a clang build's compile commands), and the 32-bit
# Windows build passes every argument on the stack.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-maccumulate-outgoing-args NX640_HAS_ACCUMULATE_OUTGOING_ARGS)

function(nx640_plugin_code_options target)
  if(NX640_HAS_ACCUMULATE_OUTGOING_ARGS AND NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_compile_options(${target} PRIVATE -maccumulate-outgoing-args)
  endif()
endfunction()

# Options for one source file of the plug-in's own objects, chosen where the
# instruction count that scripts/callgrind.sh measures for that file's code
# showed them to pay: GCC on x86-64 only, like the option above (the figures
# are that build's), and each option only where the compiler takes it. They
# steer the register allocation and branch forms of a long function with
# many host calls; at -O0 they do nothing.
function(nx640_plugin_source_options source)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  foreach(option IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "NX640_HAS${option}" has_option)
    check_cxx_compiler_flag(${option} ${has_option})
    if(${has_option})
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${option})
    endif()
  endforeach()
endfunction()
