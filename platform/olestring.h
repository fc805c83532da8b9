// The text form of a class id, as COM gives it: StringFromCLSID and the task
// allocator's CoTaskMemFree. On Windows they come from ole32; elsewhere from a
// stand-in with the same result: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// 38 upper-case characters of 16 bits each, terminated.
#pragma once

#include "platform/com.h"

#ifndef _WIN32

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;

// *text receives a new string that the caller frees with CoTaskMemFree; on
// failure (E_OUTOFMEMORY) *text is null.
STDAPI StringFromCLSID(const CLSID& clsid, LPOLESTR* text);
extern "C" void STDAPICALLTYPE CoTaskMemFree(void* block);

#endif

static_assert(sizeof(OLECHAR) == 2, "OLECHAR must be 16 bits");
