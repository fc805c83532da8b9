// The full path by which the registration command names a module file under
// "InprocServer32", checked against what the registration can take.
#pragma once

#include <string>

namespace registration {

// The full path of the file at path into *full; false with *problem (no such
// file, or why its path cannot be registered: too long for the registration
// routine's buffer, or on Windows for LoadLibrary) before anything is written.
bool RegisterablePath(const std::string& path, std::string* full, std::string* problem);

}  // namespace registration
