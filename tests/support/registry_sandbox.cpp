/*
 * Isolates the registry a test works on, and gives tests small helpers to read, create and delete
 * keys under HKEY_CLASSES_ROOT. Natively the sandbox redirects two environment variables to files
 * in a temporary folder and restores them when destroyed, so it must be constructed before the
 * registry calls it is meant to contain. On Windows it deletes a fixed list of trees instead.
 */
#include "tests/support/registry_sandbox.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/registry/registry_key.h"

namespace testsupport {

namespace {

const char* const kComponentTrees[] = {"CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}",
                                       "ProtocolHandler.PhNX640RK",
                                       "ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0"};

}  // namespace

RegistrySandbox::RegistrySandbox() {
#ifdef _WIN32
    // A run that ended before its destructor may have left keys behind.
    RemoveEverything();
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nx640-registry-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    file_ = folder_ + "/registry.reg";
    systemFile_ = folder_ + "/system-registry.reg";
    // Copied into a string before setenv runs, since setenv may invalidate the pointer getenv
    // returned. An unset variable leaves the optional empty, which keeps it distinct from one set
    // to an empty string.
    if (const char* old = std::getenv("NX640_REGISTRY")) previous_ = old;
    if (const char* old = std::getenv("NX640_SYSTEM_REGISTRY")) previousSystem_ = old;
    setenv("NX640_REGISTRY", file_.c_str(), 1);
    // Never the machine's own: a test sees only the registry it made.
    setenv("NX640_SYSTEM_REGISTRY", systemFile_.c_str(), 1);
#endif
}

RegistrySandbox::~RegistrySandbox() {
#ifdef _WIN32
    RemoveEverything();
#else
    if (previous_) {
        setenv("NX640_REGISTRY", previous_->c_str(), 1);
    } else {
        unsetenv("NX640_REGISTRY");
    }
    if (previousSystem_) {
        setenv("NX640_SYSTEM_REGISTRY", previousSystem_->c_str(), 1);
    } else {
        unsetenv("NX640_SYSTEM_REGISTRY");
    }
    // The overload with an error code reports a failed removal without throwing, as a destructor
    // must not throw.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
#endif
}

void RegistrySandbox::RemoveEverything() {
    // The status is dropped on purpose: a tree that is not there is the usual case.
    for (const char* tree : kComponentTrees) RemoveTree(HKEY_CLASSES_ROOT, tree);
    for (const char* tree : kTestKeys) RemoveTree(HKEY_CLASSES_ROOT, tree);
}

std::optional<std::string> DefaultValue(const std::string& path) {
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<char> buffer(4096);
    // In: the room in the buffer; out: the bytes stored. A value over 4096 bytes makes the query
    // fail and so reads as nullopt.
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return std::string(buffer.data(), size);
}

bool KeyExists(const std::string& path) {
    RegistryKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) ==
           ERROR_SUCCESS;
}

std::set<std::string> SubkeyNames(const std::string& path) {
    std::set<std::string> names;
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS) {
        return names;
    }
    char name[1024];
    for (DWORD index = 0;; ++index) {
        // The call overwrites size with the length of the name, without its terminating zero, so
        // it is set back to the full room on each pass.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.insert(std::string(name, size));
    }
    return names;
}

LSTATUS CreateKey(const std::string& parent, const std::string& name, const char* value) {
    RegistryKey parentKey;
    DWORD disposition = 0;
    LSTATUS status =
        RegCreateKeyExA(HKEY_CLASSES_ROOT, parent.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, parentKey.Receive(), &disposition);
    if (status != ERROR_SUCCESS) return status;
    RegistryKey key;
    if (name.empty()) {
        // Handing the parent's handle over lets the one RegSetValueExA below serve both cases.
        key = std::move(parentKey);
    } else {
        status = RegCreateKeyExA(parentKey.get(), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, key.Receive(), &disposition);
    }
    if (status != ERROR_SUCCESS || value == nullptr) return status;
    // The size of a REG_SZ value counts its terminating zero: "abc" is stored as 4 bytes.
    return RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(std::strlen(value) + 1));
}

LSTATUS RemoveTree(HKEY parent, const std::string& path) {
    RegistryKey key;
    LSTATUS status = RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, key.Receive());
    if (status != ERROR_SUCCESS) return status;
    char name[1024];
    for (;;) {
        DWORD size = sizeof name;
        // The index stays 0 because each pass deletes the first subkey and the rest move down;
        // counting up would skip some.
        if (RegEnumKeyExA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        status = RemoveTree(key.get(), name);
        // Without this return a subkey that cannot be deleted would be found at index 0 again and
        // the loop would not end.
        if (status != ERROR_SUCCESS) return status;
    }
    // A deleted key lingers on Windows until its last handle is closed, so this one goes first.
    // The loop has emptied the key by now, as RegDeleteKeyA refuses one with subkeys.
    key.Reset();
    return RegDeleteKeyA(parent, path.c_str());
}

bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testsupport
