// Replacing a file on Linux and other POSIX systems: links followed with
// lstat and readlink, a temporary file held with flock while it is written,
// fsync of file and folder around rename(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/write_buffer.h"

namespace platform {

namespace {

// The kernel's own limit on links followed in one path (ELOOP beyond).
constexpr int kMostLinks = 40;

std::string Reason(int code) { return std::strerror(code); }

std::string Failure(const std::string& what, const std::string& path, const std::string& why) {
    return what + " " + path + ": " + why;
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryName(const std::string& target) {
    return target + ".tmp-" + std::to_string(getpid());
}

// A descriptor that is closed on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    // Closes it and says whether the close reported an error.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }

  private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is still the file named path (nobody removed or replaced it).
bool StillNamed(int fd, const std::string& path) {
    struct stat held;
    struct stat named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

bool ReadLink(const std::string& path, off_t sizeHint, std::string* target) {
    std::vector<char> buffer(static_cast<size_t>(sizeHint > 0 ? sizeHint : 255) + 1);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);  // the link changed while it was read
    }
}

// What path finally names, links followed; *info describes it when *exists.
// *nameless: path is a link of /proc (/dev/stdout is /proc/self/fd/1) to
// something that has no name of its own to replace: a pipe, a socket, a
// deleted file. The kernel still reaches it through path itself.
bool FollowLinks(const std::string& path, std::string* final, struct stat* info, bool* exists,
                 bool* nameless, std::string* error) {
    std::string current = path;
    *nameless = false;
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        if (lstat(current.c_str(), info) != 0) {
            if (errno != ENOENT) {
                *error = Failure("cannot write", current, Reason(errno));
                return false;
            }
            if (followed > 0 && stat(path.c_str(), info) == 0) {
                *exists = true;
                *nameless = true;
                *final = path;
                return true;
            }
            *exists = false;
            *final = current;
            return true;
        }
        if (!S_ISLNK(info->st_mode)) {
            *exists = true;
            *final = current;
            return true;
        }
        std::string link;
        if (!ReadLink(current, info->st_size, &link)) {
            *error = Failure("cannot read the link", current, Reason(errno));
            return false;
        }
        // A relative link is relative to the folder that holds it.
        current = !link.empty() && link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    *error = Failure("cannot write", path, Reason(ELOOP));
    return false;
}

// Whether a new file can be made in the folder of target: the folder is
// there, is a folder, has a write bit and the process may write in it.
bool CheckFolder(const std::string& target, std::string* error) {
    const std::string folder = FolderOf(target);
    const std::string what = "cannot create the temporary file";
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        *error = Failure(what, TemporaryName(target),
                         errno == ENOENT ? "the folder " + folder + " does not exist"
                                         : folder + ": " + Reason(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = Failure(what, TemporaryName(target), folder + " is not a folder");
        return false;
    }
    if ((info.st_mode & 0222) == 0) {
        *error =
            Failure(what, TemporaryName(target),
                    "the folder " + folder + " is read-only (mode " + ModeText(info.st_mode) + ")");
        return false;
    }
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        *error = Failure(what, TemporaryName(target), folder + ": " + Reason(errno));
        return false;
    }
    return true;
}

// CheckReplaceable, with the old file's description in *old for a kRegular
// target.
bool Examine(const std::string& path, ReplaceTarget* target, struct stat* old, std::string* error) {
    if (path.empty()) {
        *error = "cannot write a file without a name: the path is empty";
        return false;
    }
    bool exists = false;
    bool nameless = false;
    if (!FollowLinks(path, &target->path, old, &exists, &nameless, error)) return false;
    const std::string& final = target->path;
    if (!exists) {
        if (NameOf(final).empty()) {
            *error = Failure("cannot write", final, "the path names a folder");
            return false;
        }
        target->kind = ReplaceTarget::Kind::kNew;
        return CheckFolder(final, error);
    }
    if (S_ISDIR(old->st_mode)) {
        *error = Failure("cannot write", final, "it is a folder");
        return false;
    }
    if (!S_ISREG(old->st_mode) && !S_ISCHR(old->st_mode) && !S_ISFIFO(old->st_mode)) {
        *error = Failure("cannot write", final,
                         "it is neither a regular file nor a character device or FIFO");
        return false;
    }
    if ((old->st_mode & 0222) == 0) {
        *error =
            Failure("cannot write", final, "it is read-only (mode " + ModeText(old->st_mode) + ")");
        return false;
    }
    // Asked without opening: opening a FIFO would wait for a reader, and a
    // device may act on being opened.
    if (faccessat(AT_FDCWD, final.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = Failure("cannot write", final, Reason(errno));
        return false;
    }
    if (!S_ISREG(old->st_mode)) {
        target->kind = ReplaceTarget::Kind::kInPlace;
        return true;
    }
    if (nameless) {
        *error = Failure("cannot replace", final, "it leads to a file that has no name (deleted)");
        return false;
    }
    target->kind = ReplaceTarget::Kind::kRegular;
    return CheckFolder(final, error);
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

// fsync of a folder, so that the names in it last. A folder that cannot be
// opened for reading, or a file system that does not sync folders, is let be.
bool SyncFolder(const std::string& folder, int* code) {
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return true;
    if (fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
        *code = errno;
        return false;
    }
    return true;
}

// Removes the temporary files of target that no writer holds: their writers
// were killed. One that a live writer holds is locked and stays.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = NameOf(target) + ".tmp-";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return;  // nothing can be known; the write goes on
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
            continue;
        }
        const std::string path = folder + "/" + name;
        Descriptor fd(
            open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info;
        if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer still runs
        // Held now, it can be neither written nor renamed by anyone; a writer
        // that made it and is still to lock it sees the name gone and starts
        // again.
        if (StillNamed(fd.get(), path)) unlink(path.c_str());
    }
    closedir(listing);
}

// The writer's temporary file: created and locked, removed on every way out
// unless it was renamed over the target.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_.get() >= 0 && !renamed_) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Create(mode_t mode, std::string* error) {
        // Another writer may take the new file for a stale one between open
        // and flock and remove it; then it is made again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            fd_.Reset(
                open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (fd_.get() < 0) {
                *error = Failure("cannot create the temporary file", path_, Reason(errno));
                return false;
            }
            int locked;
            while ((locked = flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0) {
                *error = Failure("cannot lock the temporary file", path_, Reason(errno));
                unlink(path_.c_str());
                fd_.Reset();
                return false;
            }
            if (StillNamed(fd_.get(), path_)) return true;
            fd_.Reset();
        }
        *error = Failure("cannot create the temporary file", path_,
                         "other writers of the same file kept removing it");
        return false;
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    void MarkRenamed() { renamed_ = true; }

  private:
    std::string path_;
    Descriptor fd_;
    bool renamed_ = false;
};

// Gives the new file the old one's owner, group and mode. The owner only
// root may give; the group the owner may give when it is a member; what
// cannot be given stays the process's.
bool KeepOwnerAndMode(int fd, const struct stat& old, const std::string& path, std::string* error) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM ||
            (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)) {
            *error =
                Failure("cannot give the owner and group of the old file to", path, Reason(errno));
            return false;
        }
    }
    // After fchown, which clears the set-user-id and set-group-id bits.
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        *error = Failure("cannot give the mode of the old file to", path, Reason(errno));
        return false;
    }
    return true;
}

bool WriteThroughTemporary(const ReplaceTarget& target, const struct stat* old,
                           const std::function<void(std::ostream&)>& write, std::string* error) {
    RemoveStaleTemporaries(target.path);
    TemporaryFile temporary(TemporaryName(target.path));
    // Readable by the owner alone until it has the old file's mode.
    if (!temporary.Create(old != nullptr ? 0600 : 0666, error)) return false;
    if (old != nullptr && !KeepOwnerAndMode(temporary.fd(), *old, temporary.path(), error)) {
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
    const std::string folder = FolderOf(target.path);
    if (!SyncFolder(folder, &code)) {
        *error = Failure("cannot sync the folder", folder, Reason(code));
        return false;
    }
    if (rename(temporary.path().c_str(), target.path.c_str()) != 0) {
        *error = Failure("cannot rename " + temporary.path() + " to", target.path, Reason(errno));
        return false;
    }
    temporary.MarkRenamed();
    if (!SyncFolder(folder, &code)) {
        *error = target.path + " has its new content, but the folder " + folder +
                 " could not be synced: " + Reason(code);
        return false;
    }
    return true;
}

bool WriteInPlace(const ReplaceTarget& target, const std::function<void(std::ostream&)>& write,
                  std::string* error) {
    Descriptor fd(open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        *error = Failure("cannot write", target.path, Reason(errno));
        return false;
    }
    int code = 0;
    if (!Stream(fd.get(), false, write, &code)) {
        *error = Failure("cannot write", target.path, Reason(code));
        return false;
    }
    if (!fd.Close()) {
        *error = Failure("cannot write", target.path, Reason(errno));
        return false;
    }
    return true;
}

}  // namespace

bool CheckReplaceable(const std::string& path, ReplaceTarget* target, std::string* error) {
    struct stat old;
    return Examine(path, target, &old, error);
}

bool ReplaceFileContent(const std::string& path, const std::function<void(std::ostream&)>& write,
                        std::string* error) {
    ReplaceTarget target;
    struct stat old;
    if (!Examine(path, &target, &old, error)) return false;
    if (target.kind == ReplaceTarget::Kind::kInPlace) return WriteInPlace(target, write, error);
    // A new file has no old one whose mode and owner it keeps.
    const bool replacing = target.kind == ReplaceTarget::Kind::kRegular;
    return WriteThroughTemporary(target, replacing ? &old : nullptr, write, error);
}

}  // namespace platform
