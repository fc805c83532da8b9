#include "bench/plugin_session.h"

namespace nx640bench {

// The module's references are bound as it loads, so that no lazy symbol
// lookup lands inside a measured pass.
PluginSession::PluginSession(const std::string& moduleFile, IPhHost* host) : module_(moduleFile) {
    if (!module_) {
        error_ = module_.error();
        return;
    }
    object_ = activation::PluginObject::Activate(activation::ClassObjectOf(module_), host);
    if (!object_.ok()) error_ = moduleFile + ": " + object_.error();
}

}  // namespace nx640bench
