# Libraries of the platform that the component and its tools use.
if(WIN32)
  set(NX640_PLATFORM_LIBS ole32 uuid advapi32)
else()
  set(NX640_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()
