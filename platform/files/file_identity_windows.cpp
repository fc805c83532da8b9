// File identities on Windows: the volume serial number and file id of
// GetFileInformationByHandleEx(FileIdInfo), which asks for no access right
// (a standard output opened for writing only still answers it), else those
// of GetFileInformationByHandle; for a path opened without any access (which
// neither disturbs a file in use nor needs the right to read it) and for the
// standard handles.
#include <windows.h>

#include <cstring>

#include "platform/files/file_identity.h"

namespace platform {

namespace {

bool ById(HANDLE handle, FileIdentity* identity) {
    FILE_ID_INFO info = {};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info) == 0) return false;
    identity->device = info.VolumeSerialNumber;
    static_assert(sizeof info.FileId.Identifier == 2 * sizeof(uint64_t), "a 128-bit file id");
    std::memcpy(&identity->index, info.FileId.Identifier, sizeof identity->index);
    std::memcpy(&identity->indexHigh, info.FileId.Identifier + sizeof identity->index,
                sizeof identity->indexHigh);
    return true;
}

bool ByInformation(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    identity->device = info.dwVolumeSerialNumber;
    identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

FileIdentity FromHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
    FileIdentity identity;
    // A pipe or the console is written in place and is never the same file
    // as a path's regular file.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        identity.kind = FileIdentity::Kind::kOther;
        return identity;
    }
    if (!ById(handle, &identity) && !ByInformation(handle, &identity)) return {};
    FILE_BASIC_INFO basic = {};
    const bool folder =
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.kind = folder ? FileIdentity::Kind::kOther : FileIdentity::Kind::kRegular;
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
