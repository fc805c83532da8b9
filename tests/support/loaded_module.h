// Loads the built module the way a host does and hands out its export.
#pragma once

#include <string>

#include "platform/com.h"

namespace testsupport {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(const CLSID&, const IID&, void**);

class LoadedModule {
  public:
    // path: a module file; relative paths are taken from the test program's folder.
    explicit LoadedModule(const std::string& path = NX640_MODULE_FILE);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    // Null when the module does not export the name.
    void* Symbol(const char* name) const;
    GetClassObjectFn GetClassObject() const {
        return reinterpret_cast<GetClassObjectFn>(Symbol("DllGetClassObject"));
    }
    const std::string& path() const { return path_; }

  private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// The folder of the running test program, with a trailing separator.
std::string ProgramFolder();

}  // namespace testsupport
