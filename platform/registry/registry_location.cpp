// The stand-in registry files' paths from NX640_REGISTRY, XDG_CONFIG_HOME,
// HOME and NX640_SYSTEM_REGISTRY.
#include "platform/registry/registry_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace standin {

namespace {

constexpr char kUserVariable[] = "NX640_REGISTRY";
constexpr char kSystemVariable[] = "NX640_SYSTEM_REGISTRY";

// A relative HOME would put the registry in whichever folder a program starts
// in, where anyone who can write that folder could plant one: it is ignored,
// as the XDG rules ignore a relative XDG_CONFIG_HOME.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string DefaultUserPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/nx640/registry.reg";
    return HomeFolder() + "/.config/nx640/registry.reg";
}

// The path the variable names, or fallback when it is unset.
bool PathFromVariable(const char* variable, const std::string& fallback, std::string* path,
                      std::string* error) {
    const char* chosen = std::getenv(variable);
    if (chosen == nullptr) {
        *path = fallback;
        return true;
    }
    if (chosen[0] == '\0') {
        *error = std::string(variable) +
                 " is set but empty: set it to the registry file's absolute path, or unset it "
                 "to use " +
                 fallback;
        return false;
    }
    if (chosen[0] != '/') {
        *error = std::string(variable) + " is the relative path \"" + chosen +
                 "\": it would name another file in every folder a program starts in; set it "
                 "to an absolute path";
        return false;
    }
    *path = chosen;
    return true;
}

}  // namespace

bool RegistryFilePath(std::string* path, std::string* error) {
    return PathFromVariable(kUserVariable, DefaultUserPath(), path, error);
}

bool SystemRegistryFilePath(std::string* path, std::string* error) {
    return PathFromVariable(kSystemVariable, kDefaultSystemRegistryFile, path, error);
}

}  // namespace standin
