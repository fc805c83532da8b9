// What both systems' file replacing shares.
#include "platform/files/file_replace.h"

namespace platform {

bool ReplaceFileContent(const std::string& path, const std::string& content, std::string* error) {
    return ReplaceFileContent(
        path,
        [&](std::ostream& out) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
        },
        error);
}

}  // namespace platform
