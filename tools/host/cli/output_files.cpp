#include "tools/host/cli/output_files.h"

#include <filesystem>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/file_replace.h"

namespace host {

namespace {

constexpr const char kStandardStream[] = "-";

// One output file and what its name reaches.
struct Output {
    const char* option;
    std::string path;
    platform::ReplaceTarget target;
    platform::FileIdentity identity;  // the file it replaces, when there is one
};

// A file that is replaced, or made where there was none, destroys whatever
// else the same file held; one written in place (a device, a FIFO) does not.
bool Replaced(const Output& output) {
    return output.target.kind != platform::ReplaceTarget::Kind::kInPlace;
}

// The folder of a file not made yet, as what reaches it; two new files are
// one when their folders are one and their names are the same.
platform::FileIdentity FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return platform::IdentifyPath(folder.empty() ? "." : folder.string());
}

bool SameFile(const Output& a, const Output& b) {
    if (!Replaced(a) || !Replaced(b)) return false;
    if (a.target.kind == platform::ReplaceTarget::Kind::kNew &&
        b.target.kind == platform::ReplaceTarget::Kind::kNew) {
        return std::filesystem::path(a.target.path).filename() ==
                   std::filesystem::path(b.target.path).filename() &&
               FolderOf(a.target.path).SameFileAs(FolderOf(b.target.path));
    }
    return a.identity.SameFileAs(b.identity);
}

std::string Named(const Output& output) { return std::string(output.option) + " " + output.path; }

// The file's own name, when the option reached it through links.
std::string Final(const Output& output) {
    return output.target.path == output.path ? "" : " (" + output.target.path + ")";
}

}  // namespace

bool CheckOutputFiles(const OutputFiles& files, std::string* error) {
    const platform::FileIdentity standardOutput = platform::IdentifyStandardStream(1);
    std::vector<Output> outputs;
    for (const auto& [option, path] :
         {std::pair<const char*, const std::string&>{"--save", files.save},
          {"--html", files.html}}) {
        if (path.empty() || path == kStandardStream) continue;
        Output output{option, path, {}, platform::IdentifyPath(path)};
        std::string unwritable;
        const bool writable = platform::CheckReplaceable(path, &output.target, &unwritable);
        // Standard output's own file first: on Windows it is often open
        // without sharing, and "cannot write" would not say why that matters.
        if (output.identity.kind == platform::FileIdentity::Kind::kRegular &&
            output.identity.SameFileAs(standardOutput)) {
            *error = Named(output) + " is the file that standard output writes to" +
                     (writable ? Final(output) : "") +
                     ": replacing it would destroy what standard output holds";
            return false;
        }
        if (!writable) {
            *error = std::string(option) + ": " + unwritable;
            return false;
        }
        outputs.push_back(std::move(output));
    }
    if (outputs.size() == 2 && SameFile(outputs[1], outputs[0])) {
        *error = Named(outputs[1]) + " and " + Named(outputs[0]) + " are the same file" +
                 Final(outputs[1]) + ": the one would destroy the other";
        return false;
    }
    // --save may write the configuration back over itself; the page may not.
    const platform::FileIdentity config = files.config == kStandardStream
                                              ? platform::IdentifyStandardStream(0)
                                              : platform::IdentifyPath(files.config);
    for (const Output& output : outputs) {
        if (std::string(output.option) == "--html" && Replaced(output) &&
            config.kind == platform::FileIdentity::Kind::kRegular &&
            output.identity.SameFileAs(config)) {
            *error = Named(output) + " is the configuration " +
                     (files.config == kStandardStream ? std::string("read from standard input")
                                                      : files.config) +
                     Final(output) + ": the page would replace it";
            return false;
        }
    }
    return true;
}

}  // namespace host
