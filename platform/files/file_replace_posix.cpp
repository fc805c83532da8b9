// Replacing a file on Linux and other POSIX systems: the path walked with
// its folders held open (platform/files/path_walk_posix.h), the target opened once
// and checked with fstat before a byte is written, a temporary file held with
// flock while it is written, fsync of file and folder around renameat(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/descriptor_posix.h"
#include "platform/files/extended_attributes_posix.h"
#include "platform/files/file_replace.h"
#include "platform/files/path_walk_posix.h"
#include "platform/files/temporary_name.h"
#include "platform/files/write_buffer.h"

namespace platform {

namespace {

// How often a writer draws a new temporary name when one is taken.
constexpr int kNameAttempts = 100;

std::string Reason(int code) { return std::strerror(code); }

std::string Failure(const std::string& what, const std::string& path, const std::string& why) {
    return what + " " + path + ": " + why;
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string Shown(const std::string& folder) { return folder.empty() ? "." : folder; }

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is still the file named name in folder (nobody removed or
// replaced it).
bool StillNamed(int fd, int folder, const std::string& name) {
    struct stat held;
    struct stat named;
    return fstat(fd, &held) == 0 &&
           fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named);
}

// What a path was found to be: its walk, the kind of write, and what was
// checked of the final node.
struct Examined {
    WalkedPath walked;
    ReplaceTarget target;
};

// Whether a new file can be made in the walked folder: it has a write bit
// and the process may write in it.
bool CheckFolder(const WalkedPath& walked, std::string* error) {
    const std::string what = "cannot create the temporary file";
    const std::string temporary = PathIn(walked.folderPath, TemporaryNamePattern(walked.name));
    const std::string folder = Shown(walked.folderPath);
    struct stat info;
    if (fstat(walked.folder.get(), &info) != 0) {
        *error = Failure(what, temporary, folder + ": " + Reason(errno));
        return false;
    }
    if ((info.st_mode & 0222) == 0) {
        *error =
            Failure(what, temporary,
                    "the folder " + folder + " is read-only (mode " + ModeText(info.st_mode) + ")");
        return false;
    }
    if (faccessat(walked.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        *error = Failure(what, temporary, folder + ": " + Reason(errno));
        return false;
    }
    return true;
}

bool Examine(const std::string& path, Examined* examined, std::string* error) {
    if (path.empty()) {
        *error = "cannot write a file without a name: the path is empty";
        return false;
    }
    WalkedPath& walked = examined->walked;
    if (!WalkPath(path, &walked, error)) return false;
    ReplaceTarget& target = examined->target;
    target.path = FinalPath(walked);
    if (!walked.exists) {
        target.kind = ReplaceTarget::Kind::kNew;
        return CheckFolder(walked, error);
    }
    const struct stat& info = walked.info;
    if (S_ISDIR(info.st_mode)) {
        *error = Failure("cannot write", target.path, "it is a folder");
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        *error = Failure("cannot write", target.path,
                         "it is neither a regular file nor a character device or FIFO");
        return false;
    }
    if ((info.st_mode & 0222) == 0) {
        *error = Failure("cannot write", target.path,
                         "it is read-only (mode " + ModeText(info.st_mode) + ")");
        return false;
    }
    // Asked without opening: opening a FIFO would wait for a reader, and a
    // device may act on being opened. A link of /proc is the one name that
    // is followed here, by the kernel; every other final name is no link.
    const int follow = walked.throughProc ? 0 : AT_SYMLINK_NOFOLLOW;
    if (faccessat(walked.folder.get(), walked.name.c_str(), W_OK, AT_EACCESS | follow) != 0) {
        *error = Failure("cannot write", target.path, Reason(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        target.kind = ReplaceTarget::Kind::kInPlace;
        return true;
    }
    if (walked.throughProc) {
        *error =
            Failure("cannot replace", target.path, "it leads to a file that has no name (deleted)");
        return false;
    }
    target.kind = ReplaceTarget::Kind::kRegular;
    return CheckFolder(walked, error);
}

// Opens the examined final node once, without following a link (but the
// one of /proc that the kernel must follow), and checks that it is the very
// node that was examined: the same kind, the same device and inode. access:
// O_WRONLY to write it in place, O_RDONLY to read what the new file keeps.
Descriptor OpenExamined(const Examined& examined, int access, std::string* error) {
    const WalkedPath& walked = examined.walked;
    const int follow = walked.throughProc ? 0 : O_NOFOLLOW;
    const int flags = access | follow | O_NOCTTY | O_CLOEXEC;
    // Without waiting, whatever it has become: a FIFO that has no reader yet
    // is then opened again, to wait for one, still without following a link.
    Descriptor fd(openat(walked.folder.get(), walked.name.c_str(), flags | O_NONBLOCK));
    // A file that may be written but not read is opened for writing, which
    // changes nothing either: it is only read from.
    if (!fd.valid() && errno == EACCES && access == O_RDONLY) {
        fd.Reset(openat(walked.folder.get(), walked.name.c_str(),
                        (flags & ~O_ACCMODE) | O_WRONLY | O_NONBLOCK));
    }
    if (!fd.valid() && errno == ENXIO && S_ISFIFO(walked.info.st_mode)) {
        fd.Reset(openat(walked.folder.get(), walked.name.c_str(), flags));
    }
    if (!fd.valid()) {
        *error = Failure(
            "cannot write", examined.target.path,
            errno == ELOOP ? "it was replaced by a link while it was written" : Reason(errno));
        return fd;
    }
    struct stat opened;
    if (fstat(fd.get(), &opened) != 0) {
        *error = Failure("cannot write", examined.target.path, Reason(errno));
        fd.Reset();
        return fd;
    }
    const struct stat& checked = walked.info;
    if ((opened.st_mode & S_IFMT) != (checked.st_mode & S_IFMT) || !SameFile(opened, checked) ||
        (S_ISCHR(checked.st_mode) && opened.st_rdev != checked.st_rdev)) {
        *error = Failure("cannot write", examined.target.path,
                         "it was replaced by another file while it was written");
        fd.Reset();
        return fd;
    }
    const int status = fcntl(fd.get(), F_GETFL);
    if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        *error = Failure("cannot write", examined.target.path, Reason(errno));
        fd.Reset();
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size, int* code) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *code = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Asks the kernel to start writing to disk the part of a regular file that
// has been written since the last call, once it is large, so that the disk
// works while the rest is still being made and the fsync before the rename
// has only the tail left to wait for. Only a hint: the fsync is what makes the
// content last, so a file system or system without it is let be.
class EarlyWriteback {
  public:
    explicit EarlyWriteback(int fd) : fd_(fd) {}
    void Written(size_t size) {
        written_ += size;
#ifdef SYNC_FILE_RANGE_WRITE
        if (written_ - started_ < kPart) return;
        sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
        started_ = written_;
#endif
    }

  private:
    static constexpr size_t kPart = size_t{8} * 1024 * 1024;
    int fd_;
    size_t written_ = 0;  // bytes written so far
    size_t started_ = 0;  // of which the kernel was asked to write out
};

// Runs write into fd; false with *code when a part could not be written.
// early: fd is a regular file that is synced once written.
bool Stream(int fd, bool early, const std::function<void(std::ostream&)>& write, int* code) {
    EarlyWriteback writeback(fd);
    WriteBuffer buffer([&](const char* data, size_t size) {
        if (!WriteAll(fd, data, size, code)) return false;
        if (early) writeback.Written(size);
        return true;
    });
    {
        std::ostream out(&buffer);
        write(out);
    }
    return buffer.Flush();
}

// fsync of the walked folder, so that the names in it last. A folder that
// cannot be opened for reading, or a file system that does not sync folders,
// is let be.
bool SyncFolder(int folder, int* code) {
    Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return true;
    if (fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
        *code = errno;
        return false;
    }
    return true;
}

// Opens name in folder without following a link and without waiting, for
// reading or, where it may not be read, for writing; neither changes it.
Descriptor OpenQuietly(int folder, const std::string& name) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor fd(openat(folder, name.c_str(), O_RDONLY | flags));
    if (!fd.valid() && errno == EACCES) fd.Reset(openat(folder, name.c_str(), O_WRONLY | flags));
    return fd;
}

// Removes the temporary files of name that writers which were killed left:
// only a name of exactly their form, a regular file with one link, of this
// process's user or of the target's owner (to whom a writer gives it), that
// nobody holds locked. A live writer's is locked and stays; anything else is
// somebody's own file.
void RemoveStaleTemporaries(int folder, const std::string& name, uid_t targetOwner) {
    Descriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = listed.valid() ? fdopendir(listed.get()) : nullptr;
    if (listing == nullptr) return;  // nothing can be known; the write goes on
    listed.Release();                // closedir closes it
    const uid_t user = geteuid();
    while (const dirent* entry = readdir(listing)) {
        const std::string candidate = entry->d_name;
        if (!IsTemporaryNameOf(candidate, name)) continue;
        const Descriptor fd = OpenQuietly(folder, candidate);
        struct stat info;
        if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_nlink != 1 || (info.st_uid != user && info.st_uid != targetOwner)) {
            continue;
        }
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer still runs
        // Held now, it can be neither written nor renamed by its writer; a
        // writer that made it and is still to lock it sees the name gone and
        // starts again.
        if (StillNamed(fd.get(), folder, candidate)) unlinkat(folder, candidate.c_str(), 0);
    }
    closedir(listing);
}

// The writer's temporary file in the target's folder: created exclusively
// under a fresh name and locked, removed on every way out unless it was
// renamed over the target.
class TemporaryFile {
  public:
    TemporaryFile(int folder, std::string folderPath, std::string target)
        : folder_(folder), folderPath_(std::move(folderPath)), target_(std::move(target)) {}
    ~TemporaryFile() {
        if (fd_.valid() && !renamed_ && StillNamed(fd_.get(), folder_, name_)) {
            unlinkat(folder_, name_.c_str(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Create(mode_t mode, std::string* error) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            name_ = NewTemporaryName(target_);
            fd_.Reset(openat(folder_, name_.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd_.valid() && errno == EEXIST) continue;
            if (!fd_.valid()) {
                *error = Failure("cannot create the temporary file", path(), Reason(errno));
                return false;
            }
            int locked;
            while ((locked = flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0) {
                *error = Failure("cannot lock the temporary file", path(), Reason(errno));
                unlinkat(folder_, name_.c_str(), 0);
                fd_.Reset();
                return false;
            }
            // Another writer may have taken it for a stale one between open
            // and flock and removed it; then another is made.
            if (StillNamed(fd_.get(), folder_, name_)) return true;
            fd_.Reset();
        }
        *error =
            Failure("cannot create the temporary file",
                    PathIn(folderPath_, TemporaryNamePattern(target_)), "no free name was found");
        return false;
    }

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    std::string path() const { return PathIn(folderPath_, name_); }
    void MarkRenamed() { renamed_ = true; }

  private:
    int folder_;
    std::string folderPath_;
    std::string target_;
    std::string name_;
    Descriptor fd_;
    bool renamed_ = false;
};

// Gives the new file the old one's owner, group, mode and extended
// attributes (its ACL among them), in that order: fchown clears the
// set-user-id and set-group-id bits, and fchmod rewrites an ACL's mask. The
// owner only root may give; the group the owner may give when it is a
// member; what cannot be given stays the process's.
bool KeepOldFile(int old, const std::string& oldPath, int fd, const std::string& path,
                 std::string* error) {
    struct stat info;
    if (fstat(old, &info) != 0) {
        *error = Failure("cannot read", oldPath, Reason(errno));
        return false;
    }
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
        if (errno != EPERM ||
            (fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0 && errno != EPERM)) {
            *error =
                Failure("cannot give the owner and group of the old file to", path, Reason(errno));
            return false;
        }
    }
    if (fchmod(fd, info.st_mode & 07777) != 0) {
        *error = Failure("cannot give the mode of the old file to", path, Reason(errno));
        return false;
    }
    return CopyExtendedAttributes(old, oldPath, fd, path, error);
}

bool WriteThroughTemporary(const Examined& examined,
                           const std::function<void(std::ostream&)>& write, std::string* error) {
    const WalkedPath& walked = examined.walked;
    const int folder = walked.folder.get();
    const bool replacing = examined.target.kind == ReplaceTarget::Kind::kRegular;
    Descriptor old;
    if (replacing) {
        // The old file is opened once, and is what its mode, owner and
        // attributes are taken from.
        old = OpenExamined(examined, O_RDONLY, error);
        if (!old.valid()) return false;
    }
    RemoveStaleTemporaries(folder, walked.name, replacing ? walked.info.st_uid : geteuid());
    TemporaryFile temporary(folder, walked.folderPath, walked.name);
    // Readable by the owner alone until it has the old file's mode.
    if (!temporary.Create(replacing ? 0600 : 0666, error)) return false;
    if (replacing &&
        !KeepOldFile(old.get(), examined.target.path, temporary.fd(), temporary.path(), error)) {
        return false;
    }
    int code = 0;
    if (!Stream(temporary.fd(), true, write, &code)) {
        *error = Failure("cannot write the temporary file", temporary.path(), Reason(code));
        return false;
    }
    if (fsync(temporary.fd()) != 0) {
        *error = Failure("cannot write the temporary file", temporary.path(), Reason(errno));
        return false;
    }
    const std::string folderPath = Shown(walked.folderPath);
    if (!SyncFolder(folder, &code)) {
        *error = Failure("cannot sync the folder", folderPath, Reason(code));
        return false;
    }
    if (renameat(folder, temporary.name().c_str(), folder, walked.name.c_str()) != 0) {
        *error = Failure("cannot rename " + temporary.path() + " to", examined.target.path,
                         Reason(errno));
        return false;
    }
    temporary.MarkRenamed();
    if (!SyncFolder(folder, &code)) {
        *error = examined.target.path + " has its new content, but the folder " + folderPath +
                 " could not be synced: " + Reason(code);
        return false;
    }
    return true;
}

bool WriteInPlace(const Examined& examined, const std::function<void(std::ostream&)>& write,
                  std::string* error) {
    Descriptor fd = OpenExamined(examined, O_WRONLY, error);
    if (!fd.valid()) return false;
    int code = 0;
    if (!Stream(fd.get(), false, write, &code)) {
        *error = Failure("cannot write", examined.target.path, Reason(code));
        return false;
    }
    if (!fd.Close()) {
        *error = Failure("cannot write", examined.target.path, Reason(errno));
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
    return WriteThroughTemporary(examined, write, error);
}

}  // namespace platform
