// The module's own file path, from the handle that dlopen gave for it.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/com.h"

DWORD GetModuleFileNameA(HMODULE module, char* path, DWORD size) {
    if (path == nullptr || size == 0) return 0;
    char resolved[PATH_MAX];
    const char* name = nullptr;
    link_map* map = nullptr;
    if (module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
        map->l_name != nullptr && map->l_name[0] != '\0') {
        name = map->l_name;
    }
    if (name == nullptr) {
        // The main program has no name in its link map.
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return 0;
        resolved[n] = '\0';
    } else if (realpath(name, resolved) == nullptr) {
        return 0;
    }
    size_t length = std::strlen(resolved);
    if (length >= size) {
        std::memcpy(path, resolved, size - 1);
        path[size - 1] = '\0';
        return size;
    }
    std::memcpy(path, resolved, length + 1);
    return static_cast<DWORD>(length);
}
