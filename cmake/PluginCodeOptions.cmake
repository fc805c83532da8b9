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
