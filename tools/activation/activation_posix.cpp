// The plug-in made by class id on systems other than Windows: the module that
// the stand-in registry's InprocServer32 value names, loaded as COM would.
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_error.h"
#include "platform/registry/registry_key.h"
#include "server/stddll.h"
#include "tools/activation/activation_system.h"

namespace host {

namespace {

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
}  // namespace

bool CreateRegistered(LoadedLibrary* module, activation::PluginObject* object,
                      bool* /*comInitialized*/, std::string* error) {
    std::string path;
    return RegisteredModule(&path, error) && CreateFromModule(path, module, object, error);
}

void LeaveRegistered(bool /*comInitialized*/) {}

}  // namespace host
