// The built module, loaded as a host loads it, and one plug-in object attached
// to a host. Native builds only.
#pragma once

#include <string>

#include "host/ph_host.h"
#include "plugin/ph_interfaces.h"

namespace nx640bench {

class PluginSession {
  public:
    // Loads the module file and creates one plug-in object attached to host.
    // ok() tells whether that worked; error() says why not.
    PluginSession(const std::string& moduleFile, IPhHost* host);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    bool ok() const { return config_ != nullptr; }
    const std::string& error() const { return error_; }
    IPhConfigRK* config() const { return config_; }  // owned: released by the destructor

  private:
    void* module_ = nullptr;
    IPhConfigRK* config_ = nullptr;
    std::string error_;
};

}  // namespace nx640bench
