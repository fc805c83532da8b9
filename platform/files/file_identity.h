// Which file a name or a standard stream reaches, so that a program can tell
// that two of its outputs (or an output and its input) are one file before it
// writes either: on POSIX systems the device and inode number, on Windows the
// volume serial number and file id.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileIdentity {
    enum class Kind {
        kMissing,  // nothing there (or nothing that could be asked)
        kRegular,  // a regular file
        kOther,    // a character device, a FIFO or pipe, a console, a folder
    };
    Kind kind = Kind::kMissing;
    uint64_t device = 0;
    uint64_t index = 0;
    uint64_t indexHigh = 0;  // Windows: the upper half of a 128-bit file id

    // Both reach one existing file.
    bool SameFileAs(const FileIdentity& other) const {
        return kind != Kind::kMissing && other.kind != Kind::kMissing && device == other.device &&
               index == other.index && indexHigh == other.indexHigh;
    }
};

// The file that path names, its links followed as a writer that opens it
// would follow them.
FileIdentity IdentifyPath(const std::string& path);

// The file behind standard input (0) or standard output (1).
FileIdentity IdentifyStandardStream(int stream);

}  // namespace platform
