// Replacing a file on Windows: links (reparse points) resolved with
// GetFinalPathNameByHandleA, a temporary file that its writer holds a byte
// range lock on while it writes, FlushFileBuffers and a write-through
// MoveFileExA over the target. Windows keeps no mode bits: a file with the
// read-only attribute is refused, and the new file gets the old one's hidden,
// system and archive attributes; its security comes from its folder.
#include <windows.h>

#include <process.h>

#include <string>

#include "platform/file_replace.h"
#include "platform/write_buffer.h"

namespace platform {

namespace {

// The writer's lock lies far beyond any content, so that readers of the file
// are never stopped by it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Only these bits are carried over: an old value of 0x22 (hidden and archive) is kept whole, while
// 0x80 (normal) masks to 0 and nothing is set.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Turns a Windows error code into text. The system message ends in a full stop and a line break,
// which are trimmed so that it fits inside a sentence: code 5 gives "Access is denied (error 5)"
// on an English system. A code without a message still yields "system error" and its number.
std::string Reason(DWORD code) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? text : "";
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so it must go back
    // through LocalFree once it has been copied.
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

// Gives a folder that can be queried even for a bare name: "a.txt" gives ".", "dir\a.txt" gives
// "dir", "\a.txt" gives "\" and "C:\a.txt" gives "C:\".
std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // The root of a drive keeps its separator: "C:" alone is a current folder.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Empty when the path ends in a separator, which Examine uses to recognise a path that can only
// name a folder.
std::string NameOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a separator only where the folder lacks one, so that "C:\" and "a.txt" do not become
// "C:\\a.txt".
std::string Joined(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\0' : folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// The temporary file sits beside the target, so the final rename stays within one folder.
// RemoveStaleTemporaries relies on this exact form, the target's name, ".tmp-" and decimal digits;
// change both together.
std::string TemporaryName(const std::string& target) {
    return target + ".tmp-" + std::to_string(_getpid());
}

// A file handle closed on every way out.
class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes the handle held so far before taking the new one; without an argument it just closes.
    // INVALID_HANDLE_VALUE is the empty state, matching what CreateFileA returns on failure, so
    // its result can be passed in unchecked and tested with valid().
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

// Takes an exclusive lock on one byte at offset 0x7FFFFFFF00000000; locking beyond the end of a
// file is allowed and does not make it grow. With wait the call blocks until the holder lets go,
// without it a held lock means false at once. Closing the handle releases the lock.
bool LockForWriting(HANDLE file, bool wait) {
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// True once the file behind the handle is marked for deletion, although the handle itself still
// works. A failed query counts as not pending.
bool DeletePending(HANDLE file) {
    FILE_STANDARD_INFO info = {};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0 &&
           info.DeletePending;
}

// Checks the folder before any content is produced. The message names the temporary file because
// that is the first file that would have to be created there.
bool CheckFolder(const std::string& target, std::string* error) {
    const std::string folder = FolderOf(target);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        *error = Failure("cannot create the temporary file", TemporaryName(target),
                         code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                             ? "the folder " + folder + " does not exist"
                             : folder + ": " + Reason(code));
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *error = Failure("cannot create the temporary file", TemporaryName(target),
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
    // In "\\?\C:\a.txt" the colon is at index 5, so the four leading characters go. A network
    // path, "\\?\UNC\server\share", has "N" there and keeps its prefix, without which it would no
    // longer be a valid path.
    if (final.compare(0, 4, "\\\\?\\") == 0 && final.size() > 6 && final[5] == ':') {
        final.erase(0, 4);
    }
    *path = final;
    return true;
}

// Decides how path is to be written without changing it: on success target holds the kind and the
// path to write, with a link already resolved. oldAttributes is INVALID_FILE_ATTRIBUTES if they
// could not be read, which later means that there are none to restore.
bool Examine(const std::string& path, ReplaceTarget* target, DWORD* oldAttributes,
             std::string* error) {
    if (path.empty()) {
        *error = "cannot write a file without a name: the path is empty";
        return false;
    }
    target->path = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    *oldAttributes = attributes;
    // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before a single bit is
    // tested; otherwise a file that does not exist yet would pass for a folder. Folders are caught
    // here because opening one below would only report that access is denied.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = Failure("cannot write", path, "it is a folder");
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *error = Failure("cannot write", path, "it is read-only");
        return false;
    }
    // Opened for writing without changing it: this asks whether the process
    // may write it, and tells a device (NUL, CON, a pipe) from a file.
    Handle file(CreateFileA(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        // A missing file is no error but a new one, provided that the path has a name to create
        // and its folder exists.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            if (NameOf(path).empty()) {
                *error = Failure("cannot write", path, "the path names a folder");
                return false;
            }
            target->kind = ReplaceTarget::Kind::kNew;
            return CheckFolder(path, error);
        }
        *error = Failure("cannot write", path, Reason(code));
        return false;
    }
    // A device or pipe cannot be replaced by renaming a file over it, so it is written directly
    // and needs no folder check.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        target->kind = ReplaceTarget::Kind::kInPlace;
        return true;
    }
    // CreateFileA followed the link, so the handle belongs to its target. The path has to be
    // swapped for the target's, since renaming over the original path would replace the link
    // itself.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (!FinalPath(file.get(), &target->path)) {
            *error = Failure("cannot follow the link", path, Reason(GetLastError()));
            return false;
        }
        // The link's own attributes were those above; the target's count.
        *oldAttributes = GetFileAttributesA(target->path.c_str());
        if (*oldAttributes != INVALID_FILE_ATTRIBUTES &&
            (*oldAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            *error = Failure("cannot write", target->path, "it is read-only");
            return false;
        }
    }
    target->kind = ReplaceTarget::Kind::kRegular;
    return CheckFolder(target->path, error);
}

bool WriteAll(HANDLE file, const char* data, size_t size, DWORD* code) {
    while (size > 0) {
        // WriteFile takes a 32-bit length, so large blocks are split into parts of at most 1 GiB:
        // 2.5 GiB goes out as 1, 1 and 0.5. The loop advances by what was really written, which
        // may be less than asked for.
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

// Lets write fill an ostream whose buffer passes its blocks to WriteAll. The stream is gone before
// the last Flush, whose result is what the caller gets; code is set by WriteAll when a write
// fails.
bool Stream(HANDLE file, const std::function<void(std::ostream&)>& write, DWORD* code) {
    WriteBuffer buffer(
        [&](const char* data, size_t size) { return WriteAll(file, data, size, code); });
    {
        std::ostream out(&buffer);
        write(out);
    }
    return buffer.Flush();
}

// Deletes the temporary files of target that no writer holds locked: their
// writers were killed.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = NameOf(target) + ".tmp-";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Joined(folder, prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        // The search pattern can match more than wanted, so the name is checked again: for
        // "a.txt", "a.txt.tmp-1234" qualifies, but "a.txt.tmp-" and "a.txt.tmp-12x" are left
        // alone.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        Handle file(CreateFileA(Joined(folder, name).c_str(), GENERIC_READ | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Does not wait, so a live writer's file is skipped rather than holding up this one. Files
        // that cannot be opened are skipped too: cleaning up is best effort and never fails the
        // write.
        if (!file.valid() || !LockForWriting(file.get(), false)) continue;
        FILE_DISPOSITION_INFO disposition = {};
        // Only marks the file; it disappears when its handles are closed, here at the end of the
        // pass. The lock is held until then, so a writer that has just created the file waits in
        // LockForWriting and then finds the mark with DeletePending.
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool WriteThroughTemporary(const ReplaceTarget& target, DWORD oldAttributes,
                           const std::function<void(std::ostream&)>& write, std::string* error) {
    // Must come before the creation: a leftover from a killed process whose id this one now has
    // would bear the same name, and CREATE_NEW refuses an existing file.
    RemoveStaleTemporaries(target.path);
    const std::string temporary = TemporaryName(target.path);
    Handle file;
    // Another writer may take the new file for a stale one before it is
    // locked and delete it; then it is made again.
    for (int attempt = 0; attempt < 3 && !file.valid(); ++attempt) {
        // Shared for deleting, so that MoveFileExA may rename it while it is
        // held; nobody else deletes it while its lock is held.
        file.Reset(CreateFileA(temporary.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        // Letting go of the marked file allows it to vanish, and the empty handle sends the loop
        // round again, three attempts at most.
        if (DeletePending(file.get())) file.Reset();
    }
    if (!file.valid()) {
        *error = Failure("cannot create the temporary file", temporary,
                         "other writers of the same file kept removing it");
        return false;
    }
    // Shared exit for failures once the file is locked. The error code comes in as an argument
    // because closing and deleting may overwrite the value of GetLastError.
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
    // The content must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on a file whose data was never stored.
    if (!FlushFileBuffers(file.get())) {
        return failed("cannot write the temporary file", temporary, GetLastError());
    }
    // The handle stays open and locked across the rename, so no other writer can take the finished
    // temporary file for a stale one. Until this call succeeds the old content is untouched.
    if (!MoveFileExA(temporary.c_str(), target.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failed("cannot rename " + temporary + " to", target.path, GetLastError());
    }
    file.Reset();
    // The new content is already in place by now, so a failure to set the attributes is not
    // reported as a failed write.
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kKeptAttributes) != 0) {
        SetFileAttributesA(target.path.c_str(), oldAttributes & kKeptAttributes);
    }
    return true;
}

// Used for devices and pipes. Whatever was sent before a failure cannot be taken back, and there
// is no temporary file to remove.
bool WriteInPlace(const ReplaceTarget& target, const std::function<void(std::ostream&)>& write,
                  std::string* error) {
    Handle file(CreateFileA(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        *error = Failure("cannot write", target.path, Reason(GetLastError()));
        return false;
    }
    DWORD code = 0;
    if (!Stream(file.get(), write, &code)) {
        *error = Failure("cannot write", target.path, Reason(code));
        return false;
    }
    return true;
}

}  // namespace

// Makes the same checks as a real write but creates nothing. The answer holds only for this
// moment, which is why ReplaceFileContent examines the path again.
bool CheckReplaceable(const std::string& path, ReplaceTarget* target, std::string* error) {
    DWORD attributes = 0;
    return Examine(path, target, &attributes, error);
}

// New and regular files both go through a temporary file. The write callback runs at most once,
// and only after the checks have passed and the output is open; an exception from it reaches the
// caller.
bool ReplaceFileContent(const std::string& path, const std::function<void(std::ostream&)>& write,
                        std::string* error) {
    ReplaceTarget target;
    DWORD attributes = 0;
    if (!Examine(path, &target, &attributes, error)) return false;
    if (target.kind == ReplaceTarget::Kind::kInPlace) return WriteInPlace(target, write, error);
    return WriteThroughTemporary(target, attributes, write, error);
}

}  // namespace platform
