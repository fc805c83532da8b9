// Extended attributes read with flistxattr and fgetxattr, written with
// fsetxattr: through descriptors, so that they are those of the files held.
#include "platform/files/extended_attributes_posix.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// A file system without extended attributes has none to keep.
bool Unsupported(int code) { return code == ENOTSUP || code == ENOSYS; }

// The names of fd's attributes; false with errno set on failure.
bool ListNames(int fd, std::vector<std::string>* names) {
    names->clear();
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return Unsupported(errno);
        if (size == 0) return true;
        std::vector<char> list(static_cast<size_t>(size));
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (got < 0) return false;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const std::string name(list.data() + at);
            at += name.size() + 1;
            if (!name.empty()) names->push_back(name);
        }
        return true;
    }
}

// fd's value of name; false with errno set on failure (ENODATA: none).
bool ReadValue(int fd, const std::string& name, std::vector<char>* value) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value->resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value->data(), value->size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value->resize(static_cast<size_t>(got));
        return true;
    }
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& each : names) {
        if (each == name) return true;
    }
    return false;
}

std::string CannotKeep(const std::string& name, const std::string& fromPath,
                       const std::string& toPath, int code) {
    return "cannot keep the extended attribute " + name + " of " + fromPath + " on the new file " +
           toPath + ": " + std::strerror(code);
}

}  // namespace

bool CopyExtendedAttributes(int from, const std::string& fromPath, int to,
                            const std::string& toPath, std::string* error) {
    std::vector<std::string> kept;
    if (!ListNames(from, &kept)) {
        *error = "cannot read the extended attributes of " + fromPath + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> present;
    if (!ListNames(to, &present)) {
        *error = "cannot read the extended attributes of " + toPath + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& name : present) {
        if (Contains(kept, name) || name.compare(0, 9, "security.") == 0) continue;
        if (fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
            *error = "cannot remove the extended attribute " + name + " from the new file " +
                     toPath + ": " + std::strerror(errno);
            return false;
        }
    }
    std::vector<char> value;
    std::vector<char> current;
    for (const std::string& name : kept) {
        if (!ReadValue(from, name, &value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            *error = "cannot read the extended attribute " + name + " of " + fromPath + ": " +
                     std::strerror(errno);
            return false;
        }
        // One that the new file has already (a security label that the
        // system gave it) need not be set, and might not be settable.
        if (ReadValue(to, name, &current) && current == value) continue;
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            *error = CannotKeep(name, fromPath, toPath, errno);
            return false;
        }
    }
    return true;
}

}  // namespace platform
