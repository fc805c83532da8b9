// The stand-in registry file's path from NX640_REGISTRY, XDG_CONFIG_HOME and
// HOME.
#include "platform/registry_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace standin {

namespace {

constexpr char kVariable[] = "NX640_REGISTRY";

// An empty HOME counts as unset; the password entry of the real user id is then used, and the
// result is empty when that gives no folder either.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over without an error: "/cfg" gives
    // /cfg/nx640/registry.reg, while "cfg" falls through to the home folder.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/nx640/registry.reg";
    return HomeFolder() + "/.config/nx640/registry.reg";
}

}  // namespace

// Sets *path on true and *error on false, leaving the other as it was. Only the environment
// decides; whether the file exists is not checked.
bool RegistryFilePath(std::string* path, std::string* error) {
    const char* chosen = std::getenv(kVariable);
    if (chosen == nullptr) {
        *path = DefaultPath();
        return true;
    }
    if (chosen[0] == '\0') {
        *error = std::string(kVariable) +
                 " is set but empty: set it to the registry file's absolute path, or unset it "
                 "to use " +
                 DefaultPath();
        return false;
    }
    if (chosen[0] != '/') {
        *error = std::string(kVariable) + " is the relative path \"" + chosen +
                 "\": it would name another file in every folder a program starts in; set it "
                 "to an absolute path";
        return false;
    }
    *path = chosen;
    return true;
}

}  // namespace standin
