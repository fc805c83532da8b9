// The module file's full path, and the limits that its length must keep.
#include "tools/register/module_file_path.h"

#include "server/stddll.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#endif

namespace registration {

bool RegisterablePath(const std::string& path, std::string* full, std::string* problem) {
#ifdef _WIN32
    // Through the wide functions, which take paths of any length: the 8-bit
    // ones fail on a long path as if there were no file.
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(wideLength > 0 ? static_cast<size_t>(wideLength) : 1, L'\0');
    if (wideLength <= 0 ||
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), wideLength) == 0) {
        *problem = "the path is not text of this system's code page";
        return false;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring fullWide(needed > 0 ? needed : 1, L'\0');
    const DWORD length =
        needed == 0 ? 0 : GetFullPathNameW(wide.c_str(), needed, fullWide.data(), nullptr);
    if (length == 0 || length >= needed) {
        *problem = "no such file";
        return false;
    }
    fullWide.resize(length);
    // "\\?\" lifts the length limit for the look-up alone.
    const std::wstring lookedUp =
        fullWide.compare(0, 2, L"\\\\") == 0 ? fullWide : L"\\\\?\\" + fullWide;
    if (GetFileAttributesW(lookedUp.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *problem = "no such file";
        return false;
    }
    if (length >= MAX_PATH) {
        *problem = "the path is too long to register: its full path has " + std::to_string(length) +
                   " characters; Windows loads a module from at most " +
                   std::to_string(MAX_PATH - 1) + " (MAX_PATH, " + std::to_string(MAX_PATH) +
                   " with the terminating zero)";
        return false;
    }
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, fullWide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    if (bytes <= 0 || WideCharToMultiByte(CP_ACP, 0, fullWide.c_str(), -1, narrow.data(), bytes,
                                          nullptr, nullptr) == 0) {
        *problem = "the full path is not text of this system's code page";
        return false;
    }
    narrow.resize(static_cast<size_t>(bytes) - 1);
    *full = narrow;
#else
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        *problem = errno == ENOENT ? std::string("no such file") : std::strerror(errno);
        return false;
    }
    *full = buffer;
#endif
    // What the registration routines take (a buffer of kModulePathSize bytes).
    if (full->size() >= kModulePathSize) {
        *problem = "the path is too long to register: its full path has " +
                   std::to_string(full->size()) + " bytes; InprocServer32 takes at most " +
                   std::to_string(kModulePathSize - 1);
        return false;
    }
    return true;
}

}  // namespace registration
