// The stand-in registry's file: its lock, reading it whole and
// replacing it without a moment where it is missing or half written.
#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files/file_replace.h"

namespace standin {

namespace {

std::string Describe(const std::string& what, const std::string& path, int code) {
    return what + " " + path + ": " + std::strerror(code);
}

// mkdir -p of the folder that holds path.
bool MakeParentFolders(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = Describe("cannot create the folder", folder, errno);
            return false;
        }
    }
    return true;
}

// The process id that the lock's holder wrote into it; 0 when there is none.
long LockHolder(int fd) {
    char text[24] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long holder = std::strtol(text, &end, 10);
    return end != text && holder > 0 ? holder : 0;
}

void SayHolder(int fd) {
    const std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
    // Only for a waiter's message: a lock file that cannot take it still locks.
    if (ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) < 0) return;
}

}  // namespace

RegistryFileLock::RegistryFileLock(const std::string& path, const LockWaitNotice& notice,
                                   std::chrono::milliseconds patience) {
    if (!MakeParentFolders(path, &error_)) return;
    // The lock lies beside the file that is finally written, so that writers
    // through a link and through the file's own path take the same lock, and
    // it needs no more than the replacing does: a folder that may be written.
    platform::ReplaceTarget target;
    if (!platform::CheckReplaceable(path, &target, &error_)) return;
    if (target.kind == platform::ReplaceTarget::Kind::kInPlace) {
        error_ = "cannot use " + target.path + " as the registry file: it is not a regular file";
        return;
    }
    const std::string lockPath = target.path + ".lock";
    // The lock's name is never followed as a link, and whatever else stands
    // there is refused: in a folder that others may write, a planted link or
    // device would otherwise make this process create, lock or write a file
    // of someone else's choosing.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno == ELOOP ? "cannot use the lock file " + lockPath + ": it is a link"
                                : Describe("cannot create the lock file", lockPath, errno);
        return;
    }
    struct stat lockStatus {};
    if (fstat(fd, &lockStatus) != 0 || !S_ISREG(lockStatus.st_mode)) {
        error_ = "cannot use the lock file " + lockPath + ": it is not a regular file";
        close(fd);
        return;
    }
    // Another name of a file (a hard link) or another user's file keeps its
    // content: the holder's process id is written only into a lock file of
    // this process's own.
    const bool ownLockFile = lockStatus.st_nlink == 1 && lockStatus.st_uid == geteuid();
    // Polled rather than blocking, so that the wait can be told and bounded.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    bool told = false;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            error_ = Describe("cannot lock", lockPath, errno);
            close(fd);
            return;
        }
        const Clock::duration waited = Clock::now() - start;
        if (waited >= patience) {
            const long holder = LockHolder(fd);
            error_ =
                "the registry lock " + lockPath + " is held by " +
                (holder != 0 ? "process " + std::to_string(holder) : "another process") +
                "; gave up after waiting " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
                " s";
            close(fd);
            return;
        }
        if (!told && waited >= kLockNoticeAfter) {
            told = true;
            if (notice) notice(LockHolder(fd));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ownLockFile) SayHolder(fd);
    fd_ = fd;
}

RegistryFileLock::~RegistryFileLock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the flock
}

ReadResult ReadRegistryFile(const std::string& path, std::string* content, std::string* error) {
    content->clear();
    // Without waiting: opening a FIFO for reading would wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        *error = Describe("cannot open the registry file", path, errno);
        return ReadResult::kFailed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = Describe("cannot read the registry file", path, errno);
        close(fd);
        return ReadResult::kFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode)
                     ? Describe("cannot read the registry file", path, EISDIR)
                     : "cannot use " + path + " as the registry file: it is not a regular file";
        close(fd);
        return ReadResult::kFailed;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = Describe("cannot read the registry file", path, errno);
            close(fd);
            return ReadResult::kFailed;
        }
        if (n == 0) break;
        content->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ReadResult::kRead;
}

bool ReplaceRegistryFile(const std::string& path, const std::string& content, std::string* error) {
    // The folders are there: the caller's lock made them.
    return platform::ReplaceFileContent(path, content, error);
}

}  // namespace standin
