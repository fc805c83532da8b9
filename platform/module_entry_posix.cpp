// Linux has no DllMain: a load-time constructor calls it with the module's own
// handle, as the Windows loader does on process attach.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>

#include "platform/com.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved);

namespace {

__attribute__((constructor)) void AttachModule() {
    Dl_info info{};
    HINSTANCE self = nullptr;
    if (dladdr(reinterpret_cast<void*>(&AttachModule), &info) != 0 && info.dli_fname != nullptr) {
        // RTLD_NOLOAD finds the module being loaded without another reference
        // that would keep it loaded; the handle stays valid while it is.
        self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (self != nullptr) dlclose(self);
    }
    DllMain(self, DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace
