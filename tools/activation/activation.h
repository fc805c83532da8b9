// Activates the plug-in as a host does and keeps it alive for the run: one
// plug-in object, attached to the host, released before its module goes.
#pragma once

#include <memory>
#include <string>

#include "platform/loaded_library.h"
#include "plugin/ph_interfaces.h"
#include "tools/activation/plugin_object.h"

namespace host {

class ActivePlugin {
  public:
    ~ActivePlugin();
    ActivePlugin(const ActivePlugin&) = delete;
    ActivePlugin& operator=(const ActivePlugin&) = delete;

    // Owned references, one each, released by the destructor.
    IPhConfigRK* config() const { return object_.config(); }
    IPhCommonRK* common() const { return object_.common(); }
    const std::string& vendor() const { return vendor_; }
    const std::string& name() const { return name_; }
    const std::string& version() const { return version_; }

    // modulePath empty: by class id through the registry (COM on Windows; on
    // other systems the stand-in registry's InprocServer32 value, then the
    // module's DllGetClassObject). Otherwise that module file (a path, never
    // searched for on the library path). The plug-in is attached to host,
    // which must outlive the returned object. Null with *error on failure;
    // std::bad_alloc when the system has no memory left to load the module.
    static std::unique_ptr<ActivePlugin> Activate(const std::string& modulePath, IPhHost* host,
                                                  std::string* error);

  private:
    ActivePlugin() = default;

    LoadedLibrary module_;         // the module we loaded ourselves, if any
    bool comInitialized_ = false;  // Windows: the thread entered COM for the object
    activation::PluginObject object_;
    std::string vendor_, name_, version_;
};

}  // namespace host
