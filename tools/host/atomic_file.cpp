#include "tools/host/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    const std::string temporary = path + ".tmp-" + std::to_string(ProcessId());
    // Binary, so that the file holds "\n" line ends on every system.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int writeError = errno;
    bool closed = std::fflush(file) == 0;
#ifndef _WIN32
    closed = closed && fsync(fileno(file)) == 0;
#endif
    closed = std::fclose(file) == 0 && closed;
    if (!written || !closed) {
        *error = "cannot write " + temporary + ": " + std::strerror(written ? errno : writeError);
        std::remove(temporary.c_str());
        return false;
    }
#ifdef _WIN32
    const bool renamed = MoveFileExA(temporary.c_str(), path.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const std::string why = renamed ? "" : "error " + std::to_string(GetLastError());
#else
    const bool renamed = std::rename(temporary.c_str(), path.c_str()) == 0;
    const std::string why = renamed ? "" : std::strerror(errno);
#endif
    if (!renamed) {
        *error = "cannot replace " + path + ": " + why;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace host
