/*
 * Makes the plug-in object from a module file or by class id, attaches it to the host and keeps
 * its identity strings. Activate fills an ActivePlugin that a unique_ptr already owns, so each
 * early return runs the destructor and undoes what was done so far. Releasing the object runs code
 * in the module, which must therefore still be loaded.
 */
#include "tools/activation/activation.h"

#include <new>

#include "tools/activation/activation_system.h"

namespace host {

bool CreateFromModule(const std::string& path, LoadedLibrary* module,
                      activation::PluginObject* object, std::string* error) {
    *module = LoadedLibrary(path);
    if (!*module) {
        // The module is there but the process has no room left for it.
        if (module->outOfMemory()) throw std::bad_alloc();
        *error = "cannot load " + path + ": " + module->error();
        return false;
    }
    *object = activation::PluginObject::Create(activation::ClassObjectOf(*module));
    if (!object->ok()) {
        *error = object->error();
        return false;
    }
    return true;
}

ActivePlugin::~ActivePlugin() {
    // The object goes before its module, and both before COM.
    object_.Release();
    module_.Reset();
    LeaveRegistered(comInitialized_);
}

std::unique_ptr<ActivePlugin> ActivePlugin::Activate(const std::string& modulePath, IPhHost* host,
                                                     std::string* error) {
    std::unique_ptr<ActivePlugin> plugin(new ActivePlugin());
    const bool created =
        modulePath.empty()
            ? CreateRegistered(&plugin->module_, &plugin->object_, &plugin->comInitialized_, error)
            : CreateFromModule(modulePath, &plugin->module_, &plugin->object_, error);
    if (!created) return nullptr;
    if (!plugin->object_.Attach(host)) {
        *error = plugin->object_.error();
        return nullptr;
    }
    char vendor[50] = {};
    char name[50] = {};
    char version[50] = {};
    // The count passed is one less than each zeroed buffer, so text of up to 49 bytes stays
    // terminated. A failure here leaves the three strings empty but does not fail the activation.
    if (SUCCEEDED(plugin->common()->GetIdentity(vendor, name, version, 49))) {
        plugin->vendor_ = vendor;
        plugin->name_ = name;
        plugin->version_ = version;
    }
    return plugin;
}

}  // namespace host
