// Where the stand-in registry's files are, from the environment.
//
// Two files make up HKEY_CLASSES_ROOT, as HKEY_CURRENT_USER\Software\Classes
// and HKEY_LOCAL_MACHINE\Software\Classes make it up on Windows: the user's
// file and the system's. Readers see both, the user's file read after the
// system's, so a key or value the user's file has wins. The registration
// command writes one of them: the user's unless asked for the system's.
//
// The user's file is $NX640_REGISTRY when that is set; otherwise
// $XDG_CONFIG_HOME/nx640/registry.reg when XDG_CONFIG_HOME is an absolute
// path (a relative one is ignored, as the XDG rules say); otherwise
// $HOME/.config/nx640/registry.reg when HOME is an absolute path, and the
// home folder of the user database when it is not (a relative HOME is
// ignored alike). The system's file is
// $NX640_SYSTEM_REGISTRY when that is set, otherwise /etc/nx640/registry.reg.
//
// NX640_REGISTRY and NX640_SYSTEM_REGISTRY must be absolute paths: a relative
// one would name a different file for each process, from wherever it was
// started, so that a host would not find what the registration command wrote.
// An empty one is refused too rather than taken as unset: whoever set it meant
// some file.
#pragma once

#include <string>

namespace standin {

inline constexpr char kDefaultSystemRegistryFile[] = "/etc/nx640/registry.reg";

// The user's registry file as the environment gives it now, into *path; false
// with *error (naming the variable and what is wrong with it) when
// NX640_REGISTRY is set but empty or relative.
bool RegistryFilePath(std::string* path, std::string* error);

// The system's registry file, likewise from NX640_SYSTEM_REGISTRY.
bool SystemRegistryFilePath(std::string* path, std::string* error);

}  // namespace standin
