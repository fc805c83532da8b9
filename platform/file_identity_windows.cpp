// File identities on Windows: GetFileInformationByHandle's volume serial
// number and file index, for a path opened without any access (which neither
// disturbs a file in use nor needs the right to read it) and for the standard
// handles.
#include <windows.h>

#include "platform/file_identity.h"

namespace platform {

namespace {

FileIdentity FromHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
    FileIdentity identity;
    // A pipe or the console has no file information: it is written in place
    // and is never the same file as a path's regular file.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        identity.kind = FileIdentity::Kind::kOther;
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileInformationByHandle(handle, &info) == 0) return {};
    identity.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                        ? FileIdentity::Kind::kOther
                        : FileIdentity::Kind::kRegular;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

}  // namespace

FileIdentity IdentifyPath(const std::string& path) {
    // Opened for no access, shared every way, links followed (no
    // FILE_FLAG_OPEN_REPARSE_POINT); backup semantics let a folder open too.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = FromHandle(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity IdentifyStandardStream(int stream) {
    return FromHandle(GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

}  // namespace platform
