// A change of several keys as one: while a RegistryTransaction is open, the
// process's registry functions work on one registry file alone, read once
// under its lock, and change it in memory; Commit replaces the file once, so
// that other processes see every change or none, and a process killed before
// then leaves the file as it was. Only the stand-in registry has them; on
// Windows the registration writes the registry key by key.
#pragma once

#ifndef _WIN32

#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

namespace standin {

// Which file a transaction works on (platform/registry/registry_location.h): the
// user's, or the system's that every user reads after their own.
enum class RegistryScope { kUser, kSystem };

class RegistryTransaction {
  public:
    // Takes the scope's file's lock, waiting at most kLockPatience and
    // telling notice (if any) once after kLockNoticeAfter whom it waits for,
    // and reads the file. status() says whether it did.
    explicit RegistryTransaction(RegistryScope scope, const LockWaitNotice& notice = {});
    // Drops the changes when Commit was not called.
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // ERROR_SUCCESS when the transaction is open; otherwise why not
    // (DescribeRegistryError names the file's problem).
    LSTATUS status() const { return status_; }
    // The file it works on.
    const std::string& file() const { return file_; }

    // Writes the changes, if any, and ends the transaction;
    // ERROR_REGISTRY_IO_FAILED when the file could not be replaced (it is then
    // as it was, and RegistryFileWriteError says why).
    LSTATUS Commit();

  private:
    LSTATUS status_ = ERROR_SUCCESS;
    bool open_ = false;
    std::string file_;
};

// Whether the system's registry file alone has the key at path (below
// HKEY_CLASSES_ROOT); false too when that file is missing or cannot be read.
// Reads only that file, without a lock, as every reader does.
bool SystemRegistryHasKey(const std::string& path);

}  // namespace standin

#endif
