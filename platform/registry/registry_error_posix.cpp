// Error texts for the stand-in registry.
#include "platform/registry/registry_error.h"

// The switch picks a phrase, the code's number is appended, and for the two file errors the detail
// from RegistryFileError() comes last. ERROR_FILE_NOT_FOUND, for example, gives "the key or value
// does not exist (error 2)".
std::string DescribeRegistryError(LSTATUS code) {
    std::string text;
    switch (code) {
        case ERROR_SUCCESS:
            // Returns at once, so success carries no number.
            return "success";
        case ERROR_FILE_NOT_FOUND:
            text = "the key or value does not exist";
            break;
        case ERROR_ACCESS_DENIED:
            text = "access denied";
            break;
        case ERROR_INVALID_HANDLE:
            text = "the key handle is not open";
            break;
        case ERROR_OUTOFMEMORY:
            text = "not enough memory";
            break;
        case ERROR_INVALID_PARAMETER:
            text = "invalid parameter";
            break;
        case ERROR_BAD_PATHNAME:
            text = "the key path begins with a backslash";
            break;
        case ERROR_MORE_DATA:
            text = "the buffer is too small";
            break;
        case ERROR_NO_MORE_ITEMS:
            text = "no more subkeys";
            break;
        case ERROR_KEY_DELETED:
            text = "the key has been deleted";
            break;
        case ERROR_REGISTRY_CORRUPT:
            text = "the registry file is damaged";
            break;
        case ERROR_REGISTRY_IO_FAILED:
            text = "the registry file cannot be read or written";
            break;
        default:
            text = "registry error";
            break;
    }
    text += " (error " + std::to_string(code) + ")";
    // RegistryFileError() tells of the last file failure, not of this code, so its text is added
    // only where the code itself blames the file. When it is empty the message ends after the
    // number.
    if (code == ERROR_REGISTRY_CORRUPT || code == ERROR_REGISTRY_IO_FAILED) {
        const std::string problem = RegistryFileError();
        if (!problem.empty()) text += ": " + problem;
    }
    return text;
}
