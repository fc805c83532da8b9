#include "tools/host/cli/schema_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/com.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// The folder of the schemas relative to the install folder, and relative to
// the folder of the programs (the build tree has the same layout).
constexpr const char kSchemaFolder[] = NX640_SCHEMA_FOLDER;
constexpr const char kSchemaFolderFromPrograms[] = NX640_SCHEMA_FOLDER_FROM_PROGRAMS;

// This program's own file, or an empty path.
fs::path ProgramFile() {
    std::vector<char> path(1024);
    while (path.size() <= 65536) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that did not fit comes back cut to the buffer's size.
        if (length < path.size()) return fs::path(std::string(path.data(), length));
        path.resize(path.size() * 4);
    }
    return {};
}

}  // namespace

std::string SchemaPath(const std::string& name) {
    const fs::path program = ProgramFile();
    if (!program.empty()) {
        // The programs in bin/ (every package but the Windows installer, and
        // the build tree), or in the install folder itself (the installer).
        for (const fs::path& folder :
             {fs::path(kSchemaFolderFromPrograms), fs::path(kSchemaFolder)}) {
            const fs::path candidate = (program.parent_path() / folder / name).lexically_normal();
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) return candidate.string();
        }
    }
    return std::string(kSchemaFolder) + "/" + name + " in the install folder";
}

}  // namespace host
