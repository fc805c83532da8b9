// nx640-host --save and --html on Windows over the targets that Windows has:
// a file, a read-only file, a folder, a missing folder and the NUL device. The
// registry is the system's there, so nx640-host's outputs are the file
// writers.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/host_command.h"
#include "tests/support/scratch_files.h"
#include "tools/host/cli/host_app.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kOldContent = "as it was\n";

std::string Example(const std::string& name) {
    return std::string(NX640_SOURCE_DIR) + "/examples/" + name;
}

// nx640-host run with option (--save or --html) writing path.
testsupport::HostOutcome Write(const char* option, const std::string& path) {
    return testsupport::RunHostCommand(
        {"run", "--module", testsupport::ModulePath(), option, path, Example("default.json")});
}

// A folder of the test's own under this name, removed at the end with the
// read-only attribute taken off what it holds.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& name) {
        path_ = testsupport::Scratch(name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directory(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A user's own files beside the target, which no writer may take for its
// own: one of them is a letter short of a writer's temporary file's form.
const char* const kUsersFiles[] = {"file.tmp-1", "file.tmp-007", ".file.nx640-Ab12C"};

// Whether a writer's temporary file (".file.nx640-a1B2c3") is left in folder.
bool HasDebris(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == kUsersFiles[2]) continue;
        if (name[0] == '.' && name.find(".nx640-") != std::string::npos) return true;
    }
    return false;
}

class SaveTargetTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SaveTargetTest, WritesFilesAndDevicesAndRefusesWhatItMustNotTouch) {
    const char* option = GetParam();
    TemporaryFolder reference("reference");
    ASSERT_EQ(Write(option, reference / "written").status, host::kExitSuccess);
    const std::string newContent = ReadFile(reference / "written");
    struct Case {
        const char* label;
        std::string (*make)(const TemporaryFolder& folder);
        const char* message;  // a part of the error; null: written
    };
    const Case cases[] = {
        // With the temporary file of a writer that was killed: nobody holds it.
        {"regular file",
         [](const TemporaryFolder& folder) {
             WriteFile(folder / "file", kOldContent);
             WriteFile(folder / ".file.nx640-Ab12Cd", "half a");
             return folder / "file";
         },
         nullptr},
        {"read-only file",
         [](const TemporaryFolder& folder) {
             WriteFile(folder / "file", kOldContent);
             SetFileAttributesA((folder / "file").c_str(), FILE_ATTRIBUTE_READONLY);
             return folder / "file";
         },
         "file: it is read-only"},
        {"folder",
         [](const TemporaryFolder& folder) {
             std::filesystem::create_directory(folder / "file");
             return folder / "file";
         },
         "file: it is a folder"},
        {"missing folder", [](const TemporaryFolder& folder) { return folder / "missing\\file"; },
         "missing does not exist"},
        {"NUL device", [](const TemporaryFolder&) { return std::string("NUL"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder("target");
        const std::string path = c.make(folder);
        for (const char* name : kUsersFiles) WriteFile(folder / name, name);
        const testsupport::HostOutcome outcome = Write(option, path);
        for (const char* name : kUsersFiles) {
            EXPECT_EQ(ReadFile(folder / name), name) << "a user's file is kept";
        }
        if (c.message == nullptr) {
            EXPECT_EQ(outcome.status, host::kExitSuccess) << outcome.err;
            if (path != "NUL") {
                EXPECT_EQ(ReadFile(path), newContent);
            }
        } else {
            EXPECT_EQ(outcome.status, host::kExitBadInput);
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
            if (std::filesystem::is_regular_file(path)) {
                EXPECT_EQ(ReadFile(path), kOldContent);
            }
        }
        EXPECT_FALSE(HasDebris(folder.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, SaveTargetTest, ::testing::Values("--save", "--html"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param + 2);
                         });

}  // namespace
