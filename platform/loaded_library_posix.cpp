// Loading a module file with dlopen.
#include <dlfcn.h>

#include "platform/loaded_library.h"

namespace {

// dlopen searches the library path for a name without a '/'; "./" in front
// makes it the file in the current folder.
std::string AsPath(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& path) {
    // dlopen("") would hand back the program itself.
    if (path.empty()) {
        error_ = "the path is empty";
        return;
    }
    handle_ = dlopen(AsPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen failed";
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::Reset() {
    if (handle_ == nullptr) return;
    dlclose(handle_);
    handle_ = nullptr;
}
