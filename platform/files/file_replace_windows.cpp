// Replacing a file on Windows: the target opened once, and what it is (a
// disk file or a device, its attributes, a link's final path) taken from that
// handle, which a device is then written through; a temporary file that its
// writer holds a byte range lock on while it writes, FlushFileBuffers and a
// write-through MoveFileExA over the target. Windows keeps no mode bits: a
// file with the read-only attribute is refused, and the new file gets the old
// one's hidden, system and archive attributes; its security comes from its
// folder.
#include <windows.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/files/file_replace.h"
#include "platform/files/temporary_name.h"
#include "platform/files/write_buffer.h"

namespace platform {

namespace {

// The writer's lock lies far beyond any content, so that readers of the file
// are never stopped by it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// How often a writer draws a new temporary name when one is taken.
constexpr int kNameAttempts = 100;

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::string Reason(DWORD code) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? text : "";
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return (reason.empty() ? "system error" : reason) + " (error " + std::to_string(code) + ")";
}

std::string Failure(const std::string& what, const std::string& path, const std::string& why) {
    return what + " " + path + ": " + why;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // The root of a drive keeps its separator: "C:" alone is a current folder.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\0' : folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// A file handle closed on every way out.
class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.handle_) {
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset(other.handle_);
            other.handle_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

bool LockForWriting(HANDLE file, bool wait) {
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

bool DeletePending(HANDLE file) {
    FILE_STANDARD_INFO info = {};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0 &&
           info.DeletePending;
}

// The name a temporary file of target will have, as a message shows it.
std::string TemporaryPattern(const std::string& target) {
    return Joined(FolderOf(target), TemporaryNamePattern(NameOf(target)));
}

bool CheckFolder(const std::string& target, std::string* error) {
    const std::string folder = FolderOf(target);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        *error = Failure("cannot create the temporary file", TemporaryPattern(target),
                         code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                             ? "the folder " + folder + " does not exist"
                             : folder + ": " + Reason(code));
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *error = Failure("cannot create the temporary file", TemporaryPattern(target),
                         folder + " is not a folder");
        return false;
    }
    return true;
}

// The final target of a link, without the "\\?\" that Windows puts before a
// drive letter.
bool FinalPath(HANDLE file, std::string* path) {
    char buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(file, buffer, sizeof buffer,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer) return false;
    std::string final(buffer, length);
    if (final.compare(0, 4, "\\\\?\\") == 0 && final.size() > 6 && final[5] == ':') {
        final.erase(0, 4);
    }
    *path = final;
    return true;
}

// What a path was found to be: the kind of write, the handle that was looked
// at (kept to write a device through), and the attributes of a disk file.
struct Examined {
    ReplaceTarget target;
    Handle file;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

// Why path, which cannot be opened for writing, is refused: it is a folder
// or read-only (through a link too: asked of the handle of what it leads to),
// else the system's reason.
std::string WhyNotWritable(const std::string& path, DWORD code) {
    Handle probe(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (probe.valid() && GetFileInformationByHandle(probe.get(), &info)) {
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return "it is read-only";
    }
    return Reason(code);
}

bool Examine(const std::string& path, Examined* examined, std::string* error) {
    if (path.empty()) {
        *error = "cannot write a file without a name: the path is empty";
        return false;
    }
    ReplaceTarget& target = examined->target;
    target.path = path;
    // Opened for writing without changing it, once: this asks whether the
    // process may write it, and the handle tells a device (NUL, CON, a pipe)
    // from a file, and where a link leads.
    examined->file = Handle(CreateFileA(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const Handle& file = examined->file;
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            if (NameOf(path).empty()) {
                *error = Failure("cannot write", path, "the path names a folder");
                return false;
            }
            target.kind = ReplaceTarget::Kind::kNew;
            return CheckFolder(path, error);
        }
        *error = Failure("cannot write", path, WhyNotWritable(path, code));
        return false;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        target.kind = ReplaceTarget::Kind::kInPlace;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        *error = Failure("cannot write", path, Reason(GetLastError()));
        return false;
    }
    examined->attributes = info.dwFileAttributes;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *error = Failure("cannot write", path, "it is read-only");
        return false;
    }
    // The name's own attributes say whether it is a link; the handle is of
    // what it leads to.
    const DWORD own = GetFileAttributesA(path.c_str());
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !FinalPath(file.get(), &target.path)) {
        *error = Failure("cannot follow the link", path, Reason(GetLastError()));
        return false;
    }
    target.kind = ReplaceTarget::Kind::kRegular;
    return CheckFolder(target.path, error);
}

bool WriteAll(HANDLE file, const char* data, size_t size, DWORD* code) {
    while (size > 0) {
        const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, part, &written, nullptr) || written == 0) {
            *code = GetLastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool Stream(HANDLE file, const std::function<void(std::ostream&)>& write, DWORD* code) {
    WriteBuffer buffer(
        [&](const char* data, size_t size) { return WriteAll(file, data, size, code); });
    {
        std::ostream out(&buffer);
        write(out);
    }
    return buffer.Flush();
}

// The security identifiers that this process's files get as their owner:
// the user's, and the token's default owner (the Administrators group for an
// elevated administrator).
class ProcessOwners {
  public:
    ProcessOwners() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        Query(token, TokenUser, &user_);
        Query(token, TokenOwner, &owner_);
        CloseHandle(token);
    }
    bool Owns(PSID sid) const {
        return (!user_.empty() &&
                EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid)) ||
               (!owner_.empty() &&
                EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(owner_.data())->Owner));
    }

  private:
    static void Query(HANDLE token, TOKEN_INFORMATION_CLASS what, std::vector<BYTE>* data) {
        DWORD size = 0;
        GetTokenInformation(token, what, nullptr, 0, &size);
        data->resize(size);
        if (size == 0 || !GetTokenInformation(token, what, data->data(), size, &size)) {
            data->clear();
        }
    }
    std::vector<BYTE> user_;
    std::vector<BYTE> owner_;
};

bool OwnedBy(HANDLE file, const ProcessOwners& owners) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool owned = owner != nullptr && owners.Owns(owner);
    LocalFree(descriptor);
    return owned;
}

// Deletes the temporary files of target that writers which were killed
// left: only a name of exactly their form, a file (no folder, no link) with
// one link, owned by this process's user, that nobody holds locked. Anything
// else is somebody's own file.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    const ProcessOwners owners;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Joined(folder, TemporaryNamePrefix(name) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    do {
        if (!IsTemporaryNameOf(found.cFileName, name) ||
            (found.dwFileAttributes & kNotAFile) != 0) {
            continue;
        }
        Handle file(CreateFileA(Joined(folder, found.cFileName).c_str(),
                                GENERIC_READ | DELETE | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info = {};
        if (!file.valid() || !GetFileInformationByHandle(file.get(), &info) ||
            (info.dwFileAttributes & kNotAFile) != 0 || info.nNumberOfLinks != 1 ||
            !OwnedBy(file.get(), owners) || !LockForWriting(file.get(), false)) {
            continue;
        }
        FILE_DISPOSITION_INFO disposition = {};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool WriteThroughTemporary(const ReplaceTarget& target, DWORD oldAttributes,
                           const std::function<void(std::ostream&)>& write, std::string* error) {
    RemoveStaleTemporaries(target.path);
    std::string temporary;
    Handle file;
    // Another writer may take the new file for a stale one before it is
    // locked and delete it; then another is made. A name that is taken is
    // drawn again.
    for (int attempt = 0; attempt < kNameAttempts && !file.valid(); ++attempt) {
        temporary = Joined(FolderOf(target.path), NewTemporaryName(NameOf(target.path)));
        // Shared for deleting, so that MoveFileExA may rename it while it is
        // held; nobody else deletes it while its lock is held.
        file.Reset(CreateFileA(temporary.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() == ERROR_FILE_EXISTS) continue;
        if (!file.valid()) {
            *error = Failure("cannot create the temporary file", temporary, Reason(GetLastError()));
            return false;
        }
        if (!LockForWriting(file.get(), true)) {
            *error = Failure("cannot lock the temporary file", temporary, Reason(GetLastError()));
            file.Reset();
            DeleteFileA(temporary.c_str());
            return false;
        }
        if (DeletePending(file.get())) file.Reset();
    }
    if (!file.valid()) {
        *error = Failure("cannot create the temporary file", TemporaryPattern(target.path),
                         "no free name was found");
        return false;
    }
    const auto failed = [&](const std::string& what, const std::string& path, DWORD code) {
        *error = Failure(what, path, Reason(code));
        file.Reset();
        DeleteFileA(temporary.c_str());
        return false;
    };
    DWORD code = 0;
    bool streamed = false;
    try {
        streamed = Stream(file.get(), write, &code);
    } catch (...) {
        // A writer that throws (memory ran out while it made the content)
        // leaves no temporary file behind either.
        file.Reset();
        DeleteFileA(temporary.c_str());
        throw;
    }
    if (!streamed) return failed("cannot write the temporary file", temporary, code);
    if (!FlushFileBuffers(file.get())) {
        return failed("cannot write the temporary file", temporary, GetLastError());
    }
    if (!MoveFileExA(temporary.c_str(), target.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failed("cannot rename " + temporary + " to", target.path, GetLastError());
    }
    file.Reset();
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kKeptAttributes) != 0) {
        SetFileAttributesA(target.path.c_str(), oldAttributes & kKeptAttributes);
    }
    return true;
}

// Through the handle that was examined: the device that was looked at is the
// one written.
bool WriteInPlace(const Examined& examined, const std::function<void(std::ostream&)>& write,
                  std::string* error) {
    DWORD code = 0;
    if (!Stream(examined.file.get(), write, &code)) {
        *error = Failure("cannot write", examined.target.path, Reason(code));
        return false;
    }
    return true;
}

}  // namespace

bool CheckReplaceable(const std::string& path, ReplaceTarget* target, std::string* error) {
    Examined examined;
    if (!Examine(path, &examined, error)) return false;
    *target = examined.target;
    return true;
}

bool ReplaceFileContent(const std::string& path, const std::function<void(std::ostream&)>& write,
                        std::string* error) {
    Examined examined;
    if (!Examine(path, &examined, error)) return false;
    if (examined.target.kind == ReplaceTarget::Kind::kInPlace) {
        return WriteInPlace(examined, write, error);
    }
    // The old file is not held while it is replaced.
    examined.file.Reset();
    return WriteThroughTemporary(examined.target, examined.attributes, write, error);
}

}  // namespace platform
