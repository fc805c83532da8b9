// The stand-in registry's file: its lock, reading it whole and
// replacing it without a moment where it is missing or half written.
#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_replace.h"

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

}  // namespace

RegistryFileLock::RegistryFileLock(const std::string& path) {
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
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = Describe("cannot create the lock file", lockPath, errno);
        return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = Describe("cannot lock", lockPath, errno);
        close(fd_);
        fd_ = -1;
        return;
    }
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
