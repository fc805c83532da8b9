// The stand-in registry's file: its lock, reading it whole and
// replacing it without a moment where it is missing or half written.
#include "platform/registry_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& content) {
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RegistryFileLock::RegistryFileLock(const std::string& path) {
    if (!MakeParentFolders(path, &error_)) return;
    const std::string lockPath = path + ".lock";
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = Describe("cannot open the lock file", lockPath, errno);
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
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        *error = Describe("cannot open the registry file", path, errno);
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
    if (!MakeParentFolders(path, error)) return false;
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    unlink(temporary.c_str());  // left over by a process of the same id that died
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = Describe("cannot create", temporary, errno);
        return false;
    }
    if (!WriteAll(fd, content) || fsync(fd) != 0) {
        *error = Describe("cannot write", temporary, errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    if (close(fd) != 0) {
        *error = Describe("cannot write", temporary, errno);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        *error = Describe("cannot replace", path, errno);
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself last: sync the folder that holds the entry.
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

}  // namespace standin
