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

void LoadedLibrary::Load(const std::string& path) {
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
