// A registry for one test. Natively: stand-in registry files of its own in a
// fresh folder (NX640_REGISTRY and NX640_SYSTEM_REGISTRY point at them while
// the sandbox lives; neither exists at first). On
// Windows: the real registry, so the sandbox removes the component's three
// trees and the test's own keys before and after; such tests share one
// registry and run under a CTest RESOURCE_LOCK.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/registry/registry.h"

namespace testsupport {

// Top-level keys that tests create beside the component's; the sandbox
// removes them on Windows.
inline constexpr const char* kTestKeys[] = {"NX640Test.Unrelated", "NX640Test.Long",
                                            "CLSID\\{0DDBA11F-0000-4000-8000-000000000640}"};

class RegistrySandbox {
  public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // Natively the registry file and its folder; empty on Windows.
    const std::string& file() const { return file_; }
    const std::string& systemFile() const { return systemFile_; }
    const std::string& folder() const { return folder_; }

  private:
    void RemoveEverything();
    std::string folder_;
    std::string file_;
    std::string systemFile_;
    std::optional<std::string> previous_;
    std::optional<std::string> previousSystem_;
};

// The default value of HKEY_CLASSES_ROOT\path as stored, terminating zero
// included; nullopt when the key or its default value is missing.
std::optional<std::string> DefaultValue(const std::string& path);
// Whether HKEY_CLASSES_ROOT\path exists.
bool KeyExists(const std::string& path);
// The names of the subkeys of HKEY_CLASSES_ROOT\path.
std::set<std::string> SubkeyNames(const std::string& path);
// Creates HKEY_CLASSES_ROOT\parent\name (name relative to the opened parent,
// so that long names work under Wine too) with an optional default value;
// an empty name puts the value on parent itself.
LSTATUS CreateKey(const std::string& parent, const std::string& name, const char* value = nullptr);
// Removes HKEY_CLASSES_ROOT\path and everything below it, however long the
// names; ERROR_FILE_NOT_FOUND when it is not there.
LSTATUS RemoveTree(HKEY parent, const std::string& path);

// True when the test runs on Wine rather than on Windows or natively.
bool RunningUnderWine();

}  // namespace testsupport
