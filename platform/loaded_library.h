// An owning handle of a loaded module file (LoadLibraryA, dlopen): unloads it
// on every path out of a scope.
#pragma once

#include <string>
#include <utility>

class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    // Loads the module file at path, its references bound now (so that no lazy
    // lookup happens later, inside a measured or fuzzed call). path is a file's
    // path, never a name to search for: a bare name such as "NX640.so" is the
    // file in the current folder, not one found on the library path.
    explicit LoadedLibrary(const std::string& path) {
        // The empty path names no file (dlopen would hand back the program).
        if (path.empty()) {
            error_ = "the path is empty";
        } else {
            Load(path);
        }
    }
    ~LoadedLibrary() { Reset(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LoadedLibrary(LoadedLibrary&& other) noexcept
        : handle_(other.handle_),
          error_(std::move(other.error_)),
          errorCode_(other.errorCode_),
          outOfMemory_(other.outOfMemory_) {
        other.handle_ = nullptr;
    }
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
            error_ = std::move(other.error_);
            errorCode_ = other.errorCode_;
            outOfMemory_ = other.outOfMemory_;
        }
        return *this;
    }

    explicit operator bool() const { return handle_ != nullptr; }
    // The system's handle (an HMODULE on Windows); null when nothing is loaded.
    void* handle() const { return handle_; }
    // The address of the exported name; null when the module exports no such
    // name or nothing is loaded.
    void* Symbol(const char* name) const;
    template <typename Function>
    Function Export(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

    // Why the module did not load, as the system says it: dlerror's text, or
    // "LoadLibraryA failed with error N". Empty after a load that worked.
    const std::string& error() const { return error_; }
    // GetLastError's code after a failed load on Windows; 0 elsewhere.
    unsigned long errorCode() const { return errorCode_; }
    // The module could not load because the process has no memory left for
    // it (Windows says so by its error code).
    bool outOfMemory() const { return outOfMemory_; }

    // Unloads the module now, if one is loaded.
    void Reset();

  private:
    void Load(const std::string& path);

    void* handle_ = nullptr;
    std::string error_;
    unsigned long errorCode_ = 0;
    bool outOfMemory_ = false;
};
