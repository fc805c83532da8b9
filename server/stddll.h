// The module: entry point, class factory and registration routines.
#pragma once

#include "platform/com.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved);
STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** out);

// The module handle that DllMain stored on process attach.
HINSTANCE ModuleHandle();
// The server lock count that LockServer changes.
LONG ServerLockCount();
