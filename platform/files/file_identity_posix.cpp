// File identities on POSIX systems: stat(2) and fstat(2).
#include <sys/stat.h>

#include "platform/files/file_identity.h"

namespace platform {

namespace {

FileIdentity FromStat(const struct stat& info) {
    FileIdentity identity;
    identity.kind =
        S_ISREG(info.st_mode) ? FileIdentity::Kind::kRegular : FileIdentity::Kind::kOther;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.index = static_cast<uint64_t>(info.st_ino);
    return identity;
}

}  // namespace

FileIdentity IdentifyPath(const std::string& path) {
    // stat follows links as open does: /dev/stdout reaches what descriptor 1
    // is, through /proc/self/fd/1, even a pipe that has no name.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return {};
    return FromStat(info);
}

FileIdentity IdentifyStandardStream(int stream) {
    struct stat info;
    if (fstat(stream, &info) != 0) return {};
    return FromStat(info);
}

}  // namespace platform
