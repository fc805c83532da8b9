// Walking a path one name at a time, the way the kernel does, but holding
// each folder open on the way and following a symbolic link only where the
// kernel's protected_symlinks rule allows it, whether or not the system has
// that rule on: a link in a sticky, world-writable folder (/tmp) is followed
// only when it belongs to this process's user or to the folder's owner.
// Another user's link there may lead anywhere this process may write.
//
// What the walk ends with is a folder held open and a name in it that is not
// a link, so that what is checked there is what is then opened, created or
// renamed, whatever happens to the path's names meanwhile.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/files/descriptor_posix.h"

namespace platform {

struct WalkedPath {
    Descriptor folder;       // the folder that holds name (opened O_PATH)
    std::string folderPath;  // its path, for messages ("" is the current folder)
    std::string name;        // the final name, never "." or ".."
    bool exists = false;     // whether name is there; then info describes it
    struct stat info = {};
    // name is a link of /proc to something without a name of its own (a
    // pipe, a deleted file), which only the kernel reaches by following it;
    // info then describes what it leads to.
    bool throughProc = false;
};

// name in folder ("" the current folder) as a path.
std::string PathIn(const std::string& folder, const std::string& name);

// folderPath and name joined: the final target's path.
std::string FinalPath(const WalkedPath& walked);

// False with *error (naming the path, the link or the folder, and why) when
// the path cannot be walked, a link may not be followed, or it names a
// folder.
bool WalkPath(const std::string& path, WalkedPath* walked, std::string* error);

}  // namespace platform
