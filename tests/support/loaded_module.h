// Loads the built module the way a host does and hands out its export.
#pragma once

#include <string>

#include "platform/loaded_library.h"
#include "tools/activation/plugin_object.h"

namespace testsupport {

using activation::GetClassObjectFn;

class LoadedModule {
  public:
    // path: a module file; relative paths are taken from the test program's folder.
    explicit LoadedModule(const std::string& path = NX640_MODULE_FILE);

    bool loaded() const { return static_cast<bool>(library_); }
    const std::string& error() const { return library_.error(); }
    // Null when the module does not export the name.
    void* Symbol(const char* name) const { return library_.Symbol(name); }
    GetClassObjectFn GetClassObject() const { return activation::ClassObjectOf(library_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;  // before library_, which is loaded from it
    LoadedLibrary library_;
};

// The folder of the running test program, with a trailing separator.
std::string ProgramFolder();

}  // namespace testsupport
