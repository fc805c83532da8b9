// The built module, loaded as a host loads it, and one plug-in object attached
// to a host. Native builds only.
#pragma once

#include <string>

#include "host/ph_host.h"
#include "platform/loaded_library.h"
#include "plugin/ph_interfaces.h"
#include "tools/activation/plugin_object.h"

namespace nx640bench {

class PluginSession {
  public:
    // Loads the module file and creates one plug-in object attached to host.
    // ok() tells whether that worked; error() says why not.
    PluginSession(const std::string& moduleFile, IPhHost* host);
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Borrowed from the session; null unless ok().
    IPhConfigRK* config() const { return ok() ? object_.config() : nullptr; }

  private:
    // The module first: the object is released before its module goes.
    LoadedLibrary module_;
    activation::PluginObject object_;
    std::string error_;
};

}  // namespace nx640bench
