// The steps of ActivePlugin's activation that its sources share: loading a
// named module file (activation.cpp), and making the object by class id as
// the system does (activation_posix.cpp, activation_windows.cpp; CMake picks
// the system's file).
#pragma once

#include <string>

#include "platform/loaded_library.h"
#include "tools/activation/plugin_object.h"

namespace host {

// Loads the module file at path and makes one plug-in object from it, as COM
// does for an in-process server: DllGetClassObject, then one CreateInstance.
// std::bad_alloc when the process has no room left for the module.
bool CreateFromModule(const std::string& path, LoadedLibrary* module,
                      activation::PluginObject* object, std::string* error);

// Makes one plug-in object by class id as this system does: COM on Windows
// (*comInitialized says whether the thread entered an apartment, to be left
// by LeaveRegistered), elsewhere the module that the stand-in registry's
// InprocServer32 value names, loaded into *module.
bool CreateRegistered(LoadedLibrary* module, activation::PluginObject* object, bool* comInitialized,
                      std::string* error);

// Leaves what CreateRegistered entered, after the object and its module are gone.
void LeaveRegistered(bool comInitialized);

}  // namespace host
