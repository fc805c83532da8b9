#include "tools/activation/activation.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#else
#include "platform/registry.h"
#include "platform/registry_error.h"
#include "platform/registry_key.h"
#include "server/stddll.h"
#endif

namespace host {

namespace {

// Loads the module file at path and makes one plug-in object from it, as COM
// does for an in-process server: DllGetClassObject, then one CreateInstance.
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

#ifndef _WIN32
// "CLSID\{...}\InprocServer32", with the class id formed as the registration
// forms it.
std::string ServerKeyPath() {
    char classId[CLSID_STRING_SIZE] = "";
    FormatClassId(CLSID_CPhNX640RK, classId, CLSID_STRING_SIZE);
    return std::string("CLSID\\") + classId + "\\InprocServer32";
}

// The module file that the registry names for the class.
bool RegisteredModule(std::string* path, std::string* error) {
    const std::string keyPath = ServerKeyPath();
    RegistryKey key;
    LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, key.Receive());
    // Only a missing key means that nothing is registered; a damaged or
    // unreadable registry file is named with its problem, which registering
    // would not mend.
    if (status == ERROR_FILE_NOT_FOUND) {
        *error = "the class is not registered: HKEY_CLASSES_ROOT\\" + keyPath +
                 " cannot be opened (error " + std::to_string(status) +
                 "); run 'nx640-host register' or give --module";
        return false;
    }
    if (status != ERROR_SUCCESS) {
        *error =
            "HKEY_CLASSES_ROOT\\" + keyPath + " cannot be read: " + DescribeRegistryError(status);
        return false;
    }
    char value[1024] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    status =
        RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        *error =
            "HKEY_CLASSES_ROOT\\" + keyPath + " cannot be read: " + DescribeRegistryError(status);
        return false;
    }
    if (status != ERROR_SUCCESS || type != REG_SZ || value[0] == '\0') {
        *error = "HKEY_CLASSES_ROOT\\" + keyPath + " has no module path (error " +
                 std::to_string(status) + ")";
        return false;
    }
    // A relative path would be looked up from whichever folder the host was
    // started in (or on the library path): a module planted there would run.
    if (value[0] != '/') {
        *error = "HKEY_CLASSES_ROOT\\" + keyPath + " is the relative path \"" + value +
                 "\": a module is loaded only from an absolute path, never from the folder a "
                 "program starts in; register the module again with nx640-register";
        return false;
    }
    *path = value;
    return true;
}
#endif

}  // namespace

ActivePlugin::~ActivePlugin() {
    // The object goes before its module, and both before COM.
    object_.Release();
    module_.Reset();
#ifdef _WIN32
    if (comInitialized_) CoUninitialize();
#endif
}

std::unique_ptr<ActivePlugin> ActivePlugin::Activate(const std::string& modulePath, IPhHost* host,
                                                     std::string* error) {
    std::unique_ptr<ActivePlugin> plugin(new ActivePlugin());
    if (!modulePath.empty()) {
        if (!CreateFromModule(modulePath, &plugin->module_, &plugin->object_, error)) {
            return nullptr;
        }
    } else {
#ifdef _WIN32
        // A single-threaded apartment: the component registers no threading
        // model, so COM creates it only in one.
        const HRESULT initialized = CoInitialize(nullptr);
        if (FAILED(initialized)) {
            *error = "CoInitialize failed with " + activation::HresultText(initialized);
            return nullptr;
        }
        plugin->comInitialized_ = true;
        IPhConfigRK* config = nullptr;
        const HRESULT result = CoCreateInstance(CLSID_CPhNX640RK, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IPhConfigRK, reinterpret_cast<void**>(&config));
        if (result == E_OUTOFMEMORY) throw std::bad_alloc();
        if (FAILED(result) || config == nullptr) {
            *error = "CoCreateInstance failed with " + activation::HresultText(result) +
                     (result == REGDB_E_CLASSNOTREG
                          ? ": the class is not registered; run 'nx640-host register' or give "
                            "--module"
                          : "");
            return nullptr;
        }
        plugin->object_ = activation::PluginObject(config);
#else
        std::string path;
        if (!RegisteredModule(&path, error) ||
            !CreateFromModule(path, &plugin->module_, &plugin->object_, error)) {
            return nullptr;
        }
#endif
    }
    if (!plugin->object_.Attach(host)) {
        *error = plugin->object_.error();
        return nullptr;
    }
    char vendor[50] = {};
    char name[50] = {};
    char version[50] = {};
    if (SUCCEEDED(plugin->common()->GetIdentity(vendor, name, version, 49))) {
        plugin->vendor_ = vendor;
        plugin->name_ = name;
        plugin->version_ = version;
    }
    return plugin;
}

}  // namespace host
