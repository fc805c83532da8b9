// How the stand-in registry's file is read and replaced (where it lives:
// platform/registry/registry_location.h).
//
// Writers serialise on an flock of "<file>.lock" beside the file that is
// finally written (links followed), hold it across read, change and write, and
// replace the file as platform/files/file_replace.h describes: through a temporary
// file renamed over it, keeping links, mode and owner. Readers therefore see
// either the old file or the new one, never a part of either. The registry file
// must be a regular file (or none yet): a device or FIFO is refused.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace standin {

// How long a writer waits for another process's lock before it gives up, and
// after how long it says whom it waits for.
inline constexpr std::chrono::milliseconds kLockPatience{30000};
inline constexpr std::chrono::milliseconds kLockNoticeAfter{1000};

// Told once, after kLockNoticeAfter, which process holds the lock (0 when the
// holder did not say).
using LockWaitNotice = std::function<void(long holder)>;

// An exclusive flock of "<target>.lock", released when the object goes. The
// holder writes its process id into the lock file, so that a waiter can name
// it. It is not taken, with error() saying why, when the file could not be
// replaced or another process held the lock for longer than patience.
class RegistryFileLock {
  public:
    explicit RegistryFileLock(const std::string& path, const LockWaitNotice& notice = {},
                              std::chrono::milliseconds patience = kLockPatience);
    ~RegistryFileLock();
    RegistryFileLock(const RegistryFileLock&) = delete;
    RegistryFileLock& operator=(const RegistryFileLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    // Why the lock could not be taken.
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

enum class ReadResult { kRead, kMissing, kFailed };

// The whole file into *content. kMissing when there is no file (an empty
// registry); kFailed with *error when it exists but cannot be read.
ReadResult ReadRegistryFile(const std::string& path, std::string* content, std::string* error);

// Replaces the file with content as described above, creating its folder when
// needed. False with *error when anything fails; the old file is then intact.
// The caller holds the RegistryFileLock.
bool ReplaceRegistryFile(const std::string& path, const std::string& content, std::string* error);

}  // namespace standin
