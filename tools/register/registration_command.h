// Registering and removing the component: what nx640-register does, and what
// the host application's "register" and "unregister" subcommands call.
//
// The routines that write the registry layout are the component's own
// (server/stddll), linked in. To make "InprocServer32" name the module file
// that the user gave, the file is loaded and its handle handed to the linked-in
// DllMain, so that the routines' GetModuleFileNameA finds that file's full
// path. On Windows the keys go into the registry; elsewhere into the stand-in
// registry file (platform/registry/registry_file.h says where).
#pragma once

#include <iosfwd>
#include <string>

namespace registration {

// Exit codes of the command.
enum ExitCode : int {
    kDone = 0,           // registered or removed as asked
    kIncomplete = 1,     // the registry was not left as asked; see the messages
    kUsage = 2,          // the arguments were not understood
    kNotAComponent = 3,  // the file is missing, not loadable, or not this component
};

// Which registry a command changes. Natively: the user's registry file, or
// the system's that every user reads after their own (--system). On Windows
// both are HKEY_CLASSES_ROOT, which Windows keeps for every user.
enum class Scope { kUser, kSystem };

// Registers the module file at modulePath. Reports each step on out and each
// problem on err, after "program: ". Natively the keys are written as one
// change: all of them or, when the command fails, none.
int RegisterModule(const std::string& program, const std::string& modulePath, std::ostream& out,
                   std::ostream& err, Scope scope = Scope::kUser);

// Removes the registration, whichever file it names; natively as one change.
int UnregisterModule(const std::string& program, std::ostream& out, std::ostream& err,
                     Scope scope = Scope::kUser);

// The component's vendor, name and version: "ZEL PhNX640RK 2010-05-14, ...".
std::string ComponentIdentity();

// "PATH" registers, "--unregister" removes, either after "--system" for the
// system's registry; "--help" explains, "--version" names the component.
// program is the name used in messages.
int RunRegistrationCommand(const std::string& program, int argc, const char* const* argv,
                           std::ostream& out, std::ostream& err);

}  // namespace registration
