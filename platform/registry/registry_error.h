// Texts for registry error codes, for messages to the user.
#pragma once

#include <string>

#include "platform/registry/registry.h"

// What the code means, followed, for the stand-in's file errors, by the
// problem with the file ("<file>:<line>: ...").
std::string DescribeRegistryError(LSTATUS code);

#ifndef _WIN32
// The stand-in's last failure to read or write its file; empty when the last
// read worked.
std::string RegistryFileError();
// Why the stand-in's last change could not be written to its file (the lock
// or the temporary file could not be made, the file could not be replaced);
// empty when it was written.
std::string RegistryFileWriteError();
#endif
