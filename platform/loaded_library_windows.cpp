// Loading a module file with LoadLibraryA.
#include <windows.h>

#include "platform/loaded_library.h"

namespace {

// The full path of path into *full; false with GetLastError's code in *code
// when there is none. LoadLibraryA searches the system's folders for a
// relative path; a full one names one file.
bool FullPath(const std::string& path, std::string* full, DWORD* code) {
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        *code = GetLastError();
        return false;
    }
    std::string buffer(size, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) {
        *code = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return false;
    }
    buffer.resize(length);
    *full = std::move(buffer);
    return true;
}

}  // namespace

void LoadedLibrary::Load(const std::string& path) {
    std::string full;
    DWORD code = 0;
    if (!FullPath(path, &full, &code)) {
        errorCode_ = code;
        error_ = "GetFullPathNameA failed with error " + std::to_string(code);
        return;
    }
    handle_ = reinterpret_cast<void*>(LoadLibraryA(full.c_str()));
    if (handle_ == nullptr) {
        code = GetLastError();
        errorCode_ = code;
        outOfMemory_ = code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY;
        error_ = "LoadLibraryA failed with error " + std::to_string(code);
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // Through void*: FARPROC's type says nothing about the export's.
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

void LoadedLibrary::Reset() {
    if (handle_ == nullptr) return;
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = nullptr;
}
