// Where the stand-in registry file is, from the environment.
//
// The file is $NX640_REGISTRY when that is set; otherwise
// $XDG_CONFIG_HOME/nx640/registry.reg when XDG_CONFIG_HOME is an absolute
// path (a relative one is ignored, as the XDG rules say); otherwise
// ~/.config/nx640/registry.reg. Every process that uses the stand-in shares
// the file, as processes share the registry on Windows.
//
// NX640_REGISTRY must be an absolute path: a relative one would name a
// different file for each process, from wherever it was started, so that a
// host would not find what the registration command wrote. An empty one is
// refused too rather than taken as unset: whoever set it meant some file.
#pragma once

#include <string>

namespace standin {

// The registry file's path as the environment gives it now, into *path; false
// with *error (naming the variable and what is wrong with it) when
// NX640_REGISTRY is set but empty or relative.
bool RegistryFilePath(std::string* path, std::string* error);

}  // namespace standin
