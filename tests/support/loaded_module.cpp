/*
 * Loads a module for a test, taking a relative path from the folder of the running program, so
 * that the result does not depend on the working directory.
 */
#include "tests/support/loaded_module.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace testsupport {

std::string ProgramFolder() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
#else
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero and returns -1 on failure, which becomes an empty path
    // here.
    std::string folder(path, length > 0 ? static_cast<size_t>(length) : 0);
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0: the folder is then
    // empty.
    return folder.substr(0, folder.find_last_of('/') + 1);
#endif
}

namespace {

std::string FromProgramFolder(const std::string& path) {
    const bool absolute =
        !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    return absolute ? path : ProgramFolder() + path;
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path)
    : path_(FromProgramFolder(path)), library_(path_) {}

}  // namespace testsupport
