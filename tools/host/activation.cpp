/*
 * Turns a plug-in module into a live object with a host attached, and takes it down again.
 * Activate gets the object either from a module file it loads itself, named by the caller or, off
 * Windows, by the registry, or on Windows without a path through COM. Both ways then meet in the
 * query for IPhCommonRK, the reading of the identity and AttachHost. The ActivePlugin owns
 * whatever has been acquired so far, so a failed step just returns null with *error set and the
 * destructor undoes the rest.
 */
#include "tools/host/activation.h"

#include <cstdio>
#include <new>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#else
#include <dlfcn.h>

#include "platform/registry.h"
#include "platform/registry_error.h"
#endif

namespace host {

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(const CLSID&, const IID&, void**);

// The handle travels as void* so that callers need no platform type. Null with *error set when the
// load fails, except that on Windows a shortage of memory is thrown as std::bad_alloc.
void* LoadModuleFile(const std::string& path, std::string* error) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        const DWORD why = GetLastError();
        // The module is there but the process has no room left for it.
        if (why == ERROR_NOT_ENOUGH_MEMORY || why == ERROR_OUTOFMEMORY) throw std::bad_alloc();
        *error = "cannot load " + path + ": LoadLibraryA failed with error " + std::to_string(why);
    }
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW resolves every symbol here, so a module with a missing dependency fails with a
    // message now and not in the middle of a later call. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror clears its message when read, so it is called once and kept; it may also be
        // null, which must not be appended to a string.
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why != nullptr ? why : "dlopen failed");
    }
    return module;
#endif
}

void UnloadModuleFile(void* module) {
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

GetClassObjectFn ClassObjectExport(void* module) {
#ifdef _WIN32
    // Through void*: FARPROC's type says nothing about the export's.
    void* address = reinterpret_cast<void*>(
        GetProcAddress(reinterpret_cast<HMODULE>(module), "DllGetClassObject"));
    return reinterpret_cast<GetClassObjectFn>(address);
#else
    return reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
#endif
}

// DllGetClassObject, then one CreateInstance, as COM itself does it.
HRESULT CreateFromModule(void* module, IPhConfigRK** config, std::string* error) {
    GetClassObjectFn getClassObject = ClassObjectExport(module);
    if (getClassObject == nullptr) {
        *error = "the module does not export DllGetClassObject";
        return E_FAIL;
    }
    IClassFactory* factory = nullptr;
    HRESULT result =
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A success code with a null factory counts as a failure too, and is turned into E_FAIL so
    // that the caller's FAILED test catches it.
    if (FAILED(result) || factory == nullptr) {
        *error = "DllGetClassObject failed with " + HresultText(result);
        return FAILED(result) ? result : E_FAIL;
    }
    result = factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(config));
    // Released before the result is looked at, so that the success and failure paths both give the
    // factory back; the created object holds its own reference.
    factory->Release();
    if (FAILED(result) || *config == nullptr) {
        *error = "CreateInstance failed with " + HresultText(result);
        *config = nullptr;
        return FAILED(result) ? result : E_FAIL;
    }
    return S_OK;
}

#ifndef _WIN32
constexpr const char kClassKey[] = "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}\\InprocServer32";

// The module file that the registry names for the class.
bool RegisteredModule(std::string* path, std::string* error) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key);
    // Only a missing key means that nothing is registered; a damaged or
    // unreadable registry file is named with its problem, which registering
    // would not mend.
    if (status == ERROR_FILE_NOT_FOUND) {
        *error = std::string("the class is not registered: HKEY_CLASSES_ROOT\\") + kClassKey +
                 " cannot be opened (error " + std::to_string(status) +
                 "); run 'nx640-host register' or give --module";
        return false;
    }
    if (status != ERROR_SUCCESS) {
        *error = std::string("HKEY_CLASSES_ROOT\\") + kClassKey +
                 " cannot be read: " + DescribeRegistryError(status);
        return false;
    }
    char value[1024] = {};
    // One byte less than the array, which starts zeroed: at most 1023 bytes are filled and
    // value[1023] stays a terminator even if the stored text has none.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    // The null name asks for the key's default value, which is where an InprocServer32 key holds
    // the module path.
    status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        *error = std::string("HKEY_CLASSES_ROOT\\") + kClassKey +
                 " cannot be read: " + DescribeRegistryError(status);
        return false;
    }
    // Only success or ERROR_FILE_NOT_FOUND gets this far, so this covers a key without a default
    // value, one of another type and an empty string.
    if (status != ERROR_SUCCESS || type != REG_SZ || value[0] == '\0') {
        *error = std::string("HKEY_CLASSES_ROOT\\") + kClassKey + " has no module path (error " +
                 std::to_string(status) + ")";
        return false;
    }
    *path = value;
    return true;
}
#endif

}  // namespace

std::string HresultText(HRESULT result) {
    char text[16];
    // The cast makes a negative HRESULT print as its bit pattern: E_FAIL gives "0x80004005". That
    // is ten characters and a terminator, well within the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// The order matters: Release runs code inside the module, so both interfaces go before the module
// is unloaded, and COM is left last. Each test lets a half-finished activation be destroyed as
// well.
ActivePlugin::~ActivePlugin() {
    if (common_ != nullptr) common_->Release();
    if (config_ != nullptr) config_->Release();
    if (module_ != nullptr) UnloadModuleFile(module_);
#ifdef _WIN32
    if (comInitialized_) CoUninitialize();
#endif
}

std::unique_ptr<ActivePlugin> ActivePlugin::Activate(const std::string& modulePath, IPhHost* host,
                                                     std::string* error) {
    std::unique_ptr<ActivePlugin> plugin(new ActivePlugin());
    if (!modulePath.empty()) {
        plugin->module_ = LoadModuleFile(modulePath, error);
        if (plugin->module_ == nullptr) return nullptr;
        if (FAILED(CreateFromModule(plugin->module_, &plugin->config_, error))) return nullptr;
    } else {
#ifdef _WIN32
        // A single-threaded apartment: the component registers no threading
        // model, so COM creates it only in one.
        const HRESULT initialized = CoInitialize(nullptr);
        if (FAILED(initialized)) {
            *error = "CoInitialize failed with " + HresultText(initialized);
            return nullptr;
        }
        // Set before the object is created, so that a failed creation below still balances
        // CoInitialize. S_FALSE, for a thread already initialized, passes the FAILED test and
        // needs its CoUninitialize too.
        plugin->comInitialized_ = true;
        const HRESULT result =
            CoCreateInstance(CLSID_CPhNX640RK, nullptr, CLSCTX_INPROC_SERVER, IID_IPhConfigRK,
                             reinterpret_cast<void**>(&plugin->config_));
        // Thrown like the out-of-memory case of LoadModuleFile, so that callers see one kind of
        // memory failure and not a plug-in that cannot be created.
        if (result == E_OUTOFMEMORY) throw std::bad_alloc();
        if (FAILED(result) || plugin->config_ == nullptr) {
            plugin->config_ = nullptr;
            *error = "CoCreateInstance failed with " + HresultText(result) +
                     (result == REGDB_E_CLASSNOTREG
                          ? ": the class is not registered; run 'nx640-host register' or give "
                            "--module"
                          : "");
            return nullptr;
        }
#else
        std::string path;
        if (!RegisteredModule(&path, error)) return nullptr;
        plugin->module_ = LoadModuleFile(path, error);
        if (plugin->module_ == nullptr) return nullptr;
        if (FAILED(CreateFromModule(plugin->module_, &plugin->config_, error))) return nullptr;
#endif
    }
    IPhConfigRK* config = plugin->config_;
    HRESULT result =
        config->QueryInterface(IID_IPhCommonRK, reinterpret_cast<void**>(&plugin->common_));
    if (FAILED(result) || plugin->common_ == nullptr) {
        // Cleared so that the destructor does not release a pointer that came with a failure code.
        plugin->common_ = nullptr;
        *error = "the plug-in object does not offer IPhCommonRK (" + HresultText(result) + ")";
        return nullptr;
    }
    // Zeroed and one byte longer than the 49 passed on, so that a text filling all 49 still ends
    // in a zero. A failed GetIdentity is no error: the three strings are just not set.
    char vendor[50] = {}, name[50] = {}, version[50] = {};
    if (SUCCEEDED(plugin->common_->GetIdentity(vendor, name, version, 49))) {
        plugin->vendor_ = vendor;
        plugin->name_ = name;
        plugin->version_ = version;
    }
    result = plugin->common_->AttachHost(host);
    if (FAILED(result)) {
        *error = "AttachHost failed with " + HresultText(result);
        return nullptr;
    }
    return plugin;
}

}  // namespace host
