// Both writers of the project, nx640-host --save and the stand-in registry's
// file, over the same kinds of target: what they write, what they refuse, and
// that links, modes, owners, devices and FIFOs survive them; and a writer
// killed in the middle of a write, after which the next one leaves neither
// debris nor a torn file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_replace.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_error.h"
#include "platform/registry/registry_key.h"
#include "tests/support/host_command.h"
#include "tests/support/loaded_module.h"
#include "tests/support/scratch_files.h"
#include "tools/host/cli/host_app.h"
#include "tools/register/registration_command.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kOldContent = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\NX640Test.Old]\n@=\"old\"\n\n";

// A fresh folder of the test's own, removed with everything in it, read-only
// folders too.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nx640-replace-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The writers' temporary files in folder (and its subfolders), names like
// ".file.nx640-a1B2c3": what a writer must never leave behind.
std::vector<std::string> Debris(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        if (name[0] == '.' && name.find(".nx640-") != std::string::npos) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- The two writers, each over any path.

struct Written {
    bool ok = false;
    std::string error;
};

std::string Example(const std::string& name) {
    return std::string(NX640_SOURCE_DIR) + "/examples/" + name;
}

// nx640-host run with option (--save or --html) writing path.
Written HostOutputWith(const char* option, const std::string& path) {
    const testsupport::HostOutcome outcome = testsupport::RunHostCommand(
        {"run", "--module", testsupport::ModulePath(), option, path, Example("default.json")});
    if (outcome.status != host::kExitSuccess && outcome.status != host::kExitBadInput) {
        ADD_FAILURE() << "exit status " << outcome.status << ": " << outcome.err;
    }
    return {outcome.status == host::kExitSuccess, outcome.err};
}

Written SaveWith(const std::string& path) { return HostOutputWith("--save", path); }
Written PageWith(const std::string& path) { return HostOutputWith("--html", path); }

// The stand-in registry with path as its file, for as long as it lives.
class RegistryFileScope {
  public:
    explicit RegistryFileScope(const std::string& path) {
        if (const char* old = std::getenv("NX640_REGISTRY")) previous_ = old;
        setenv("NX640_REGISTRY", path.c_str(), 1);
    }
    ~RegistryFileScope() {
        if (previous_) {
            setenv("NX640_REGISTRY", previous_->c_str(), 1);
        } else {
            unsetenv("NX640_REGISTRY");
        }
    }
    RegistryFileScope(const RegistryFileScope&) = delete;
    RegistryFileScope& operator=(const RegistryFileScope&) = delete;

  private:
    std::optional<std::string> previous_;
};

Written RegisterWith(const std::string& path) {
    RegistryFileScope scope(path);
    RegistryKey key;
    LSTATUS status =
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "NX640Test.Unrelated", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr);
    if (status == ERROR_SUCCESS) {
        static const char kValue[] = "new";
        status = RegSetValueExA(key.get(), nullptr, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(kValue), sizeof kValue);
    }
    return {status == ERROR_SUCCESS, status == ERROR_SUCCESS ? "" : DescribeRegistryError(status)};
}

// nx640-register, registering the built module into the registry at path.
Written RegisterCommandWith(const std::string& path) {
    RegistryFileScope scope(path);
    const std::string module = testsupport::ModulePath();
    const char* argv[] = {module.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    const int code = registration::RunRegistrationCommand("nx640-register", 1, argv, out, err);
    return {code == registration::kDone, err.str()};
}

struct Writer {
    const char* label;
    Written (*write)(const std::string& path);
    bool hostOutput;  // one of nx640-host's outputs, which follow the same rules
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.label; }

const Writer kWriters[] = {
    {"--save", &SaveWith, true}, {"--html", &PageWith, true}, {"registry", &RegisterWith, false}};
const Writer kHostOutputs[] = {kWriters[0], kWriters[1]};

std::string WriterName(const ::testing::TestParamInfo<Writer>& info) {
    return info.param.label[0] == '-' ? std::string(info.param.label + 2)
                                      : std::string(info.param.label);
}

// What the writer writes over the old content, or where there was no file,
// found by a write to a plain file of a folder of its own.
std::string NewContent(const Writer& writer, bool overOldContent = true) {
    TemporaryFolder folder;
    if (overOldContent) WriteFile(folder / "file", kOldContent);
    EXPECT_TRUE(writer.write(folder / "file").ok);
    return ReadFile(folder / "file");
}

// ---- The targets.

enum class Node { kRegular, kCharacterDevice, kFifo, kFolder, kNone };

Node NodeAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return Node::kNone;
    if (S_ISREG(info.st_mode)) return Node::kRegular;
    if (S_ISCHR(info.st_mode)) return Node::kCharacterDevice;
    if (S_ISFIFO(info.st_mode)) return Node::kFifo;
    if (S_ISDIR(info.st_mode)) return Node::kFolder;
    return Node::kNone;
}

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string LinkText(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::read_symlink(path, ignored).string();
}

void MakeFile(const std::string& path, mode_t mode) {
    WriteFile(path, kOldContent);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void MakeLink(const std::string& path, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// What a writer gets and what it must finally write.
struct Target {
    std::string given;  // the path the writer is given
    std::string final;  // the node that it must write (or leave alone)
};

struct Expected {
    bool written;
    const char* message;  // a part of the error when it is refused
};

struct TargetCase {
    const char* label;
    Target (*make)(const TemporaryFolder& folder);
    Node node;          // what the final node is afterwards
    mode_t mode;        // and its mode; 0: a new file's
    Expected save;      // --save and --html
    Expected registry;  // the registry's file
    bool asRootOnly = false;
};

void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.label; }

const Expected kWritten{true, ""};

Target RegularFile(const TemporaryFolder& folder) {
    MakeFile(folder / "file", 0644);
    return {folder / "file", folder / "file"};
}
Target OwnerOnlyFile(const TemporaryFolder& folder) {
    MakeFile(folder / "file", 0600);
    return {folder / "file", folder / "file"};
}
Target ReadOnlyFile(const TemporaryFolder& folder) {
    MakeFile(folder / "file", 0444);
    return {folder / "file", folder / "file"};
}
Target AbsoluteLink(const TemporaryFolder& folder) {
    MakeFile(folder / "real", 0640);
    MakeLink(folder / "link", folder / "real");
    return {folder / "link", folder / "real"};
}
Target RelativeLink(const TemporaryFolder& folder) {
    std::filesystem::create_directory(folder / "dotfiles");
    MakeFile(folder / "dotfiles/real", 0640);
    MakeLink(folder / "link", "dotfiles/real");
    return {folder / "link", folder / "dotfiles/real"};
}
// link -> sub/middle -> ../real: each relative link is relative to its own
// folder.
Target LinkChain(const TemporaryFolder& folder) {
    std::filesystem::create_directory(folder / "sub");
    MakeFile(folder / "real", 0640);
    MakeLink(folder / "sub/middle", "../real");
    MakeLink(folder / "link", "sub/middle");
    return {folder / "link", folder / "real"};
}
Target LinkToMissingFile(const TemporaryFolder& folder) {
    MakeLink(folder / "link", "real");
    return {folder / "link", folder / "real"};
}
Target OtherOwnersFile(const TemporaryFolder& folder) {
    MakeFile(folder / "file", 0640);
    EXPECT_EQ(chown((folder / "file").c_str(), 65534, 65534), 0);
    return {folder / "file", folder / "file"};
}
// A copy of /dev/null's node (1, 3) in the test's own folder: a writer that
// replaced it by a regular file would do no harm here, unlike under /dev.
Target CharacterDevice(const TemporaryFolder& folder) {
    if (mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
    EXPECT_EQ(chmod((folder / "null").c_str(), 0666), 0);
    return {folder / "null", folder / "null"};
}
Target Fifo(const TemporaryFolder& folder) {
    EXPECT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(chmod((folder / "pipe").c_str(), 0644), 0);
    return {folder / "pipe", folder / "pipe"};
}
Target Folder(const TemporaryFolder& folder) {
    std::filesystem::create_directory(folder / "target");
    EXPECT_EQ(chmod((folder / "target").c_str(), 0755), 0);
    return {folder / "target", folder / "target"};
}
Target MissingFolder(const TemporaryFolder& folder) {
    return {folder / "missing/file", folder / "missing/file"};
}
Target ReadOnlyFolder(const TemporaryFolder& folder) {
    std::filesystem::create_directory(folder / "locked");
    MakeFile(folder / "locked/file", 0644);
    EXPECT_EQ(chmod((folder / "locked").c_str(), 0555), 0);
    return {folder / "locked/file", folder / "locked/file"};
}

const TargetCase kTargets[] = {
    {"regular_file", &RegularFile, Node::kRegular, 0644, kWritten, kWritten},
    {"owner_only_file", &OwnerOnlyFile, Node::kRegular, 0600, kWritten, kWritten},
    {"read_only_file",
     &ReadOnlyFile,
     Node::kRegular,
     0444,
     {false, "/file: it is read-only (mode 0444)"},
     {false, "/file: it is read-only (mode 0444)"}},
    {"absolute_link", &AbsoluteLink, Node::kRegular, 0640, kWritten, kWritten},
    {"relative_link", &RelativeLink, Node::kRegular, 0640, kWritten, kWritten},
    {"link_chain", &LinkChain, Node::kRegular, 0640, kWritten, kWritten},
    {"link_to_missing_file", &LinkToMissingFile, Node::kRegular, 0, kWritten, kWritten},
    {"other_owners_file", &OtherOwnersFile, Node::kRegular, 0640, kWritten, kWritten, true},
    {"character_device",
     &CharacterDevice,
     Node::kCharacterDevice,
     0666,
     kWritten,
     {false, "/null as the registry file: it is not a regular file"}},
    {"fifo",
     &Fifo,
     Node::kFifo,
     0644,
     kWritten,
     {false, "/pipe as the registry file: it is not a regular file"}},
    {"folder",
     &Folder,
     Node::kFolder,
     0755,
     {false, "/target: it is a folder"},
     {false, "/target: Is a directory"}},
    // The registry makes its own folder; a saved file's folder must be there.
    {"missing_folder",
     &MissingFolder,
     Node::kRegular,
     0,
     {false, "/missing does not exist"},
     kWritten},
    {"read_only_folder",
     &ReadOnlyFolder,
     Node::kRegular,
     0644,
     {false, "cannot create the temporary file"},
     {false, "cannot create the temporary file"}},
};

// Reads a FIFO on a thread of its own while a writer writes it, so that the
// writer's open does not wait for ever; a writer that refused the FIFO never
// opens it, and the reader is then let go by an empty write.
class FifoReader {
  public:
    explicit FifoReader(std::string path)
        : path_(std::move(path)), thread_([this] {
              const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
              if (fd >= 0) {
                  char buffer[4096];
                  ssize_t n;
                  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                      content_.append(buffer, static_cast<size_t>(n));
                  }
                  close(fd);
              }
              done_ = true;
          }) {}
    ~FifoReader() { Finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    const std::string& Finish() {
        while (!done_) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (thread_.joinable()) thread_.join();
        return content_;
    }

  private:
    std::string path_;
    std::string content_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class TargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetTest, EachWriterWritesTheFinalTargetOrLeavesItAsItWas) {
    const TargetCase& row = GetParam();
    if (row.asRootOnly && geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.label);
        const Expected& expected = writer.hostOutput ? row.save : row.registry;
        TemporaryFolder folder;
        const Target target = row.make(folder);
        if (target.given.empty()) GTEST_SKIP() << "mknod is not permitted here";
        struct stat before;
        const bool existed = lstat(target.final.c_str(), &before) == 0;
        const std::string newContent = NewContent(writer, existed);
        const std::string link = LinkText(target.given);

        std::optional<FifoReader> reader;
        if (row.node == Node::kFifo) reader.emplace(target.final);
        const Written written = writer.write(target.given);
        const std::string piped = reader ? reader->Finish() : "";

        EXPECT_EQ(written.ok, expected.written) << written.error;
        if (!expected.written) {
            EXPECT_NE(written.error.find(expected.message), std::string::npos) << written.error;
            EXPECT_NE(written.error.find(folder.path()), std::string::npos)
                << "the message names the path: " << written.error;
        }
        EXPECT_EQ(LinkText(target.given), link) << "a link stays the same link";
        if (!existed && !expected.written) {
            EXPECT_EQ(NodeAt(target.final), Node::kNone) << "nothing is made";
            EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(NodeAt(target.final), row.node);
        EXPECT_EQ(ModeOf(target.final), row.mode != 0 ? row.mode : NewFileMode());
        struct stat after;
        if (existed && lstat(target.final.c_str(), &after) == 0) {
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            if (row.node == Node::kCharacterDevice) {
                EXPECT_EQ(after.st_rdev, before.st_rdev);
            }
        }
        if (row.node == Node::kRegular) {
            EXPECT_EQ(ReadFile(target.final), expected.written ? newContent : kOldContent);
        }
        if (row.node == Node::kFifo) {
            EXPECT_EQ(piped, expected.written ? newContent : "");
        }
        EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             return std::string(info.param.label);
                         });

// Checked before anything is written, as --save does before the passes run.
TEST(CheckReplaceableTest, FindsTheFinalTargetAndChangesNothing) {
    TemporaryFolder folder;
    const Target chain = LinkChain(folder);
    platform::ReplaceTarget target;
    std::string error;
    ASSERT_TRUE(platform::CheckReplaceable(chain.given, &target, &error)) << error;
    EXPECT_EQ(target.kind, platform::ReplaceTarget::Kind::kRegular);
    EXPECT_EQ(target.path, folder / "real");
    EXPECT_EQ(ReadFile(chain.final), kOldContent);
    EXPECT_FALSE(platform::CheckReplaceable("", &target, &error));
    EXPECT_NE(error.find("the path is empty"), std::string::npos) << error;
    MakeLink(folder / "loop", "loop");
    EXPECT_FALSE(platform::CheckReplaceable(folder / "loop", &target, &error));
    EXPECT_NE(error.find(folder / "loop"), std::string::npos) << error;
}

// /dev/stdout, as it is for a program whose output goes into a pipe: a link
// of /proc to a pipe that has no name. It is written in place. (Through
// /proc/self/fd itself, where a faulty writer cannot make a file, unlike
// /dev.)
TEST(NamelessTargetTest, APipeBehindProcIsWrittenInPlace) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
    std::string error;
    EXPECT_TRUE(platform::ReplaceFileContent(path, "through the pipe\n", &error)) << error;
    close(ends[1]);
    char buffer[64] = {};
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer - 1), 17);
    EXPECT_STREQ(buffer, "through the pipe\n");
    close(ends[0]);
}

class HostOutputTest : public ::testing::TestWithParam<Writer> {};

// An output that cannot be written fails before the passes: nothing is
// reported on standard output.
TEST_P(HostOutputTest, AnUnwritableTargetFailsBeforeThePassesRun) {
    TemporaryFolder folder;
    const Target target = ReadOnlyFile(folder);
    const testsupport::HostOutcome outcome =
        testsupport::RunHostCommand({"run", "--module", testsupport::ModulePath(), GetParam().label,
                                     target.given, Example("default.json")});
    EXPECT_EQ(outcome.status, host::kExitBadInput);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(std::string(GetParam().label) + ": cannot write " + target.final),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(ReadFile(target.final), kOldContent);
}

// A device that takes nothing: the failure names the path and the system's
// reason.
TEST_P(HostOutputTest, AFullDeviceIsNamedWithTheSystemsReason) {
    const Written written = GetParam().write("/dev/full");
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find(std::string(GetParam().label) +
                                 ": cannot write /dev/full: " + std::strerror(ENOSPC)),
              std::string::npos)
        << written.error;
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostOutputTest, ::testing::ValuesIn(kHostOutputs), WriterName);

// As a user other than the files' owner (root's tests drop to nobody in a
// child): a file that the process cannot open for writing is refused; one that
// it may write is replaced with the mode kept, though the owner cannot be.
TEST(OtherUserTest, RefusesWhatItCannotWriteAndKeepsWhatItCan) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    MakeFile(folder / "theirs", 0644);
    MakeFile(folder / "shared", 0666);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        std::string error;
        if (platform::ReplaceFileContent(folder / "theirs", "new\n", &error)) _exit(11);
        if (error != "cannot write " + (folder / "theirs") + ": Permission denied") _exit(12);
        if (!platform::ReplaceFileContent(folder / "shared", "new\n", &error)) _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user; 11, 12: not refused as it should be; "
                                         "13: not written";
    EXPECT_EQ(ReadFile(folder / "theirs"), kOldContent);
    EXPECT_EQ(ReadFile(folder / "shared"), "new\n");
    EXPECT_EQ(ModeOf(folder / "shared"), 0666u);
    struct stat info;
    ASSERT_EQ(stat((folder / "shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "only root may give a file away";
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
}

// ---- A writer killed in the middle of a write.

// A child process that replaces path with a large content through the same
// routine as both writers, and stops half way, its temporary file written in
// part; it finishes when told to, or is killed.
class PausedWriter {
  public:
    PausedWriter(const std::string& path, const std::string& content) {
        if (pipe(reached_) != 0 || pipe(resume_) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            close(reached_[1]);
            close(resume_[0]);
            return;
        }
        close(reached_[0]);
        close(resume_[1]);
        std::string error;
        const bool ok = platform::ReplaceFileContent(
            path,
            [&](std::ostream& out) {
                const size_t half = content.size() / 2;
                out.write(content.data(), static_cast<std::streamsize>(half));
                out.flush();
                char byte = 'r';
                if (write(reached_[1], &byte, 1) != 1 || read(resume_[0], &byte, 1) != 1) {
                    _exit(3);
                }
                out.write(content.data() + half,
                          static_cast<std::streamsize>(content.size() - half));
            },
            &error);
        _exit(ok ? 0 : 1);
    }
    ~PausedWriter() {
        if (pid_ > 0) Kill();
        close(reached_[0]);
        close(resume_[1]);
    }
    PausedWriter(const PausedWriter&) = delete;
    PausedWriter& operator=(const PausedWriter&) = delete;

    // Whether the child has written half and waits.
    bool Reached() {
        char byte = 0;
        return pid_ > 0 && read(reached_[0], &byte, 1) == 1;
    }
    // Its temporary file, the one beside target.
    std::string TemporaryFile(const std::string& target) const {
        const std::vector<std::string> found =
            Debris(std::filesystem::path(target).parent_path().string());
        return found.size() == 1 ? found[0] : "";
    }
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Lets it finish; its exit status.
    int Resume() {
        char byte = 'g';
        if (write(resume_[1], &byte, 1) != 1) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int reached_[2] = {-1, -1};
    int resume_[2] = {-1, -1};
};

// A registry file of about a megabyte.
std::string LargeRegistry(const std::string& value) {
    std::string text = "REGEDIT4\n\n";
    for (int key = 0; key < 10000; ++key) {
        text += "[HKEY_CLASSES_ROOT\\NX640Test.Large\\Key" + std::to_string(key) + "]\n@=\"" +
                value + "\"\n\n";
    }
    return text;
}

class KilledWriterTest : public ::testing::TestWithParam<Writer> {};

TEST_P(KilledWriterTest, TheNextWriterLeavesNeitherDebrisNorATornFile) {
    TemporaryFolder folder;
    const std::string target = folder / "file";
    const std::string old = LargeRegistry(std::string(80, 'o'));
    WriteFile(target, old);
    {
        PausedWriter killed(target, LargeRegistry(std::string(80, 'k')));
        ASSERT_TRUE(killed.Reached());
        const std::string temporary = killed.TemporaryFile(target);
        ASSERT_NE(temporary, "");
        EXPECT_GT(std::filesystem::file_size(temporary), old.size() / 4);
        killed.Kill();
        EXPECT_EQ(ReadFile(target), old) << "the old content, whole";
        EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{temporary});
    }
    ASSERT_TRUE(GetParam().write(target).ok);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
    if (std::string(GetParam().label) == "registry") {
        // The old keys, every one, and the new key.
        RegistryFileScope scope(target);
        RegistryKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "NX640Test.Large\\Key9999", 0, KEY_READ,
                                key.Receive()),
                  ERROR_SUCCESS);
        char value[128] = "";
        DWORD size = sizeof value;
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueExA(key.get(), nullptr, nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(value), std::string(80, 'o'));
        const std::string written = ReadFile(target);
        const std::string header = "[HKEY_CLASSES_ROOT\\NX640Test.Large\\Key";
        size_t keys = 0;
        for (size_t at = written.find(header); at != std::string::npos;
             at = written.find(header, at + 1)) {
            ++keys;
        }
        EXPECT_EQ(keys, 10000u);
        EXPECT_EQ(
            RegOpenKeyExA(HKEY_CLASSES_ROOT, "NX640Test.Unrelated", 0, KEY_READ, key.Receive()),
            ERROR_SUCCESS);
    } else {
        EXPECT_EQ(ReadFile(target), NewContent(GetParam()));
    }
}

// A writer that still runs keeps its temporary file while another writer of
// the same target comes and goes; then it replaces the target whole.
TEST_P(KilledWriterTest, ALiveWritersTemporaryFileIsLeftAlone) {
    TemporaryFolder folder;
    const std::string target = folder / "file";
    WriteFile(target, kOldContent);
    const std::string large = LargeRegistry(std::string(80, 'l'));
    PausedWriter live(target, large);
    ASSERT_TRUE(live.Reached());
    const std::string temporary = live.TemporaryFile(target);
    ASSERT_NE(temporary, "");
    ASSERT_TRUE(GetParam().write(target).ok);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{temporary});
    EXPECT_EQ(live.Resume(), 0);
    EXPECT_EQ(ReadFile(target), large);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWriterTest, ::testing::ValuesIn(kWriters), WriterName);

// ---- Other users, races and a user's own files.

namespace hostile {

// A user of the test's own, made with useradd under a name of this process's
// and removed with userdel (and its group with it) when it goes.
class TestUser {
  public:
    explicit TestUser(const std::string& role) : name_("nx640" + role + std::to_string(getpid())) {
        const std::string add = "useradd --no-create-home --user-group --shell /usr/sbin/nologin " +
                                name_ + " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) return;
        made_ = true;
        if (const passwd* entry = getpwnam(name_.c_str())) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
        }
    }
    ~TestUser() {
        if (made_) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool ok() const { return made_ && uid_ != 0; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

  private:
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Why the test cannot make users, or "" when it can.
std::string WhyNoUsers() {
    if (geteuid() != 0) return "only root may make users and act as them";
    if (std::system("command -v useradd >/dev/null && command -v userdel >/dev/null") != 0) {
        return "useradd and userdel are not there";
    }
    return "";
}

// Runs action in a child process as the user uid (gid 0 for root); what it
// returns comes back, or "child failed" when it could not run as that user.
std::string RunAs(uid_t uid, gid_t gid, const std::function<std::string()>& action) {
    int ends[2];
    if (pipe(ends) != 0) return "child failed: no pipe";
    const pid_t child = fork();
    if (child < 0) return "child failed: no fork";
    if (child == 0) {
        close(ends[0]);
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            _exit(2);
        }
        const std::string result = action();
        const bool sent =
            write(ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        _exit(sent ? 0 : 3);
    }
    close(ends[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return result;
}

ino_t InodeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

enum class Planter { kAttacker, kVictim, kFolderOwner };

struct PlantedLink {
    const char* label;
    Planter planter;
    const char* folder;  // "shared" (mode 1777) or "open" (0777, not sticky)
    const char* link;    // the link's name there
    const char* points;  // its text, relative to the victim's home
    const char* given;   // what the victim writes, relative to the test's folder
    bool refused;
};

void PrintTo(const PlantedLink& row, std::ostream* out) { *out << row.label; }

const PlantedLink kPlantedLinks[] = {
    {"another_users_link", Planter::kAttacker, "shared", "report.json", "precious.json",
     "shared/report.json", true},
    {"another_users_dangling_link", Planter::kAttacker, "shared", "report.json", "new.json",
     "shared/report.json", true},
    {"another_users_link_to_a_folder", Planter::kAttacker, "shared", "dir", "",
     "shared/dir/precious.json", true},
    {"the_callers_own_link", Planter::kVictim, "shared", "report.json", "precious.json",
     "shared/report.json", false},
    {"the_folder_owners_link", Planter::kFolderOwner, "shared", "report.json", "precious.json",
     "shared/report.json", false},
    {"another_users_link_where_nothing_is_sticky", Planter::kAttacker, "open", "report.json",
     "precious.json", "open/report.json", false},
};

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLink> {};

// In a folder that anyone may write, another user's link may lead to the
// victim's files: it is followed only where the kernel's protected-links rule
// would follow it, and the victim's file is then left as it was.
TEST_P(PlantedLinkTest, IsFollowedOnlyByTheKernelsRule) {
    const std::string why = WhyNoUsers();
    if (!why.empty()) GTEST_SKIP() << why;
    const TestUser attacker("a");
    const TestUser victim("v");
    if (!attacker.ok() || !victim.ok()) GTEST_SKIP() << "useradd could not make the test's users";
    const PlantedLink& row = GetParam();
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.label);
        const std::string newContent = NewContent(writer);
        TemporaryFolder folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        const std::string home = folder / "home";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder / "shared").c_str(), 0777), 0);
        ASSERT_EQ(chmod((folder / "shared").c_str(), 01777), 0);
        ASSERT_EQ(mkdir((folder / "open").c_str(), 0777), 0);
        ASSERT_EQ(chmod((folder / "open").c_str(), 0777), 0);
        const std::string precious = home + "/precious.json";
        MakeFile(precious, 0600);
        ASSERT_EQ(chown(home.c_str(), victim.uid(), victim.gid()), 0);
        ASSERT_EQ(chown(precious.c_str(), victim.uid(), victim.gid()), 0);
        const ino_t inode = InodeOf(precious);

        const TestUser& planterUser = row.planter == Planter::kAttacker ? attacker : victim;
        const bool byFolderOwner = row.planter == Planter::kFolderOwner;
        const std::string link = folder / (std::string(row.folder) + "/" + row.link);
        const std::string points = home + (row.points[0] != '\0' ? "/" : "") + row.points;
        EXPECT_EQ(
            RunAs(byFolderOwner ? 0 : planterUser.uid(), byFolderOwner ? 0 : planterUser.gid(),
                  [&] { return std::to_string(symlink(points.c_str(), link.c_str())); }),
            "0");

        const std::string given = folder / row.given;
        const std::string outcome = RunAs(victim.uid(), victim.gid(), [&] {
            const Written written = writer.write(given);
            return std::string(written.ok ? "written" : "refused") + ": " + written.error;
        });
        if (row.refused) {
            EXPECT_EQ(outcome.rfind("refused: ", 0), 0u) << outcome;
            EXPECT_NE(outcome.find("cannot follow the link " + link + ": it belongs to user " +
                                   attacker.name()),
                      std::string::npos)
                << outcome;
            EXPECT_EQ(ReadFile(precious), kOldContent) << "the victim's file is as it was";
            EXPECT_EQ(InodeOf(precious), inode);
            EXPECT_FALSE(std::filesystem::exists(home + "/new.json")) << "nothing is made";
        } else {
            EXPECT_EQ(outcome.rfind("written: ", 0), 0u) << outcome;
            EXPECT_EQ(ReadFile(precious), newContent);
        }
        EXPECT_EQ(LinkText(link), points) << "the link stays";
        EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest, ::testing::ValuesIn(kPlantedLinks),
                         [](const ::testing::TestParamInfo<PlantedLink>& info) {
                             return std::string(info.param.label);
                         });

// A name that another thread flips, as fast as it can, between a device node
// (a copy of /dev/null's) and a link to a read-only file, while root writes
// it: what was checked is what is written, so the device takes the writes
// and the read-only file is never touched, whichever moment the flip hits.
TEST(FlipRaceTest, AReadOnlyFileBehindAFlippingNameIsNeverWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may make a device node";
    TemporaryFolder folder;
    const std::string precious = folder / "precious";
    MakeFile(precious, 0444);
    struct stat before;
    ASSERT_EQ(stat(precious.c_str(), &before), 0);
    const std::string name = folder / "name";
    const std::string device = folder / "device.new";
    const std::string link = folder / "link.new";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    ASSERT_EQ(rename(device.c_str(), name.c_str()), 0);

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop) {
            if (symlink("precious", link.c_str()) == 0) rename(link.c_str(), name.c_str());
            if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
                rename(device.c_str(), name.c_str());
            }
        }
    });
    constexpr int kRuns = 20000;
    int written = 0;
    int refused = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::string error;
        if (platform::ReplaceFileContent(name, "flipped\n", &error)) {
            ++written;
        } else {
            ++refused;
        }
    }
    stop = true;
    flipper.join();

    struct stat after;
    ASSERT_EQ(stat(precious.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(precious), kOldContent);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Both sides of the flip were met, or the race was not run.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
}

// A file beside the target, and whether a writer removes it.
struct Neighbour {
    const char* label;
    const char* name;
    void (*make)(const TemporaryFolder& folder, const std::string& path);
    bool removed;
    bool asRootOnly = false;
};

void PrintTo(const Neighbour& row, std::ostream* out) { *out << row.label; }

void PlainFile(const TemporaryFolder&, const std::string& path) { MakeFile(path, 0644); }
void ReadOnlyPlainFile(const TemporaryFolder&, const std::string& path) { MakeFile(path, 0444); }
void HardLink(const TemporaryFolder& folder, const std::string& path) {
    MakeFile(folder / "keep.json", 0644);
    ASSERT_EQ(link((folder / "keep.json").c_str(), path.c_str()), 0);
}
void AnotherUsersFile(const TemporaryFolder&, const std::string& path) {
    MakeFile(path, 0644);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
}
void SymbolicLink(const TemporaryFolder& folder, const std::string& path) {
    MakeFile(folder / "keep.json", 0644);
    MakeLink(path, "keep.json");
}
void FolderOfTheName(const TemporaryFolder&, const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
}

const Neighbour kNeighbours[] = {
    {"users_read_only_tmp_1", "save.json.tmp-1", &ReadOnlyPlainFile, false},
    {"users_tmp_007", "save.json.tmp-007", &PlainFile, false},
    {"users_long_tmp", "save.json.tmp-123456789012345678901234567890", &PlainFile, false},
    {"users_hard_link_tmp_5", "save.json.tmp-5", &HardLink, false},
    {"our_form_another_users", ".save.json.nx640-Ab12Cd", &AnotherUsersFile, false, true},
    {"our_form_with_two_links", ".save.json.nx640-Ab12Ce", &HardLink, false},
    {"our_form_a_symbolic_link", ".save.json.nx640-Ab12Cg", &SymbolicLink, false},
    {"our_form_a_folder", ".save.json.nx640-Ab12Ch", &FolderOfTheName, false},
    {"one_letter_short", ".save.json.nx640-Ab12C", &PlainFile, false},
    {"one_letter_more", ".save.json.nx640-Ab12Cdx", &PlainFile, false},
    {"not_a_letter", ".save.json.nx640-Ab_2Cd", &PlainFile, false},
    {"another_targets", ".other.json.nx640-Ab12Cd", &PlainFile, false},
    {"a_killed_writers", ".save.json.nx640-Ab12Cf", &PlainFile, true},
};

const Writer kAllWriters[] = {{"--save", &SaveWith, true},
                              {"--html", &PageWith, true},
                              {"registry", &RegisterWith, false},
                              {"nx640-register", &RegisterCommandWith, false}};

class NeighbourTest : public ::testing::TestWithParam<Neighbour> {};

// Only a writer's own leftovers are removed: a file of exactly their form,
// regular, with one link, of the same owner and held by nobody. Anything
// else beside the target is somebody's own file.
TEST_P(NeighbourTest, OnlyAKilledWritersLeftoverIsRemoved) {
    const Neighbour& row = GetParam();
    if (row.asRootOnly && geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    for (const Writer& writer : kAllWriters) {
        SCOPED_TRACE(writer.label);
        TemporaryFolder folder;
        MakeFile(folder / "save.json", 0644);
        const std::string neighbour = folder / row.name;
        row.make(folder, neighbour);
        const std::string content =
            std::filesystem::is_regular_file(neighbour) ? ReadFile(neighbour) : std::string();
        const Written written = writer.write(folder / "save.json");
        EXPECT_TRUE(written.ok) << written.error;
        std::error_code ignored;
        EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(neighbour, ignored)),
                  row.removed);
        if (!row.removed && !content.empty()) {
            EXPECT_EQ(ReadFile(neighbour), content);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Neighbours, NeighbourTest, ::testing::ValuesIn(kNeighbours),
                         [](const ::testing::TestParamInfo<Neighbour>& info) {
                             return std::string(info.param.label);
                         });

// The access control list and the extended attributes of the replaced file.
struct KeptAttributes {
    const char* label;
    // Gives the old file (in folder) what the new one must keep.
    void (*give)(const TemporaryFolder& folder, const std::string& file);
};

void PrintTo(const KeptAttributes& row, std::ostream* out) { *out << row.label; }

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::string Acl(const std::string& file) {
    return Shell("getfacl --omit-header --absolute-names '" + file + "'");
}

void NamedUserAcl(const TemporaryFolder&, const std::string& file) {
    // -rw-rw----+: nobody may write, the owning group only read; the mask
    // is what the group bits show.
    ASSERT_EQ(Shell("setfacl -m u:nobody:rw-,g::r--,m::rw-,o::--- '" + file + "' && echo ok"),
              "ok\n");
    ASSERT_EQ(ModeOf(file), 0660u);
}

void UserAttribute(const TemporaryFolder&, const std::string& file) {
    static const char kValue[] = "kept";
    ASSERT_EQ(setxattr(file.c_str(), "user.nx640.note", kValue, sizeof kValue - 1, 0), 0)
        << std::strerror(errno);
}

// A default ACL that the folder got after the file was made: the new file is
// made there, but it keeps the old one's (none), not the folder's.
void FolderDefaultAcl(const TemporaryFolder& folder, const std::string&) {
    ASSERT_EQ(Shell("setfacl -d -m u:nobody:rwx '" + folder.path() + "' && echo ok"), "ok\n");
}

const KeptAttributes kKeptAttributes[] = {
    {"named_user_acl", &NamedUserAcl},
    {"user_attribute", &UserAttribute},
    {"no_acl_under_a_folders_default_acl", &FolderDefaultAcl},
};

std::string Attributes(const std::string& file) {
    std::vector<char> names(4096);
    const ssize_t size = llistxattr(file.c_str(), names.data(), names.size());
    std::string listed;
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        char value[256] = {};
        const ssize_t length = lgetxattr(file.c_str(), name.c_str(), value, sizeof value);
        listed += name + "=" + std::to_string(length) + ";";
        if (length > 0 && name.compare(0, 5, "user.") == 0) {
            listed += std::string(value, static_cast<size_t>(length)) + ";";
        }
    }
    return listed;
}

class KeptAttributesTest : public ::testing::TestWithParam<KeptAttributes> {};

TEST_P(KeptAttributesTest, TheNewFileHasTheOldOnes) {
    if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
        FAIL() << "setfacl and getfacl (Debian's acl) are needed: scripts/install-deps.sh";
    }
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.label);
        TemporaryFolder folder;
        const std::string file = folder / "file";
        MakeFile(file, 0640);
        GetParam().give(folder, file);
        const std::string acl = Acl(file);
        const std::string attributes = Attributes(file);
        const mode_t mode = ModeOf(file);
        // Held open, so that its inode is not given to a new file.
        const int old = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const ino_t inode = InodeOf(file);
        const Written written = writer.write(file);
        EXPECT_TRUE(written.ok) << written.error;
        EXPECT_NE(InodeOf(file), inode) << "replaced, not written in place";
        close(old);
        EXPECT_EQ(Acl(file), acl);
        EXPECT_EQ(Attributes(file), attributes);
        EXPECT_EQ(ModeOf(file), mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Attributes, KeptAttributesTest, ::testing::ValuesIn(kKeptAttributes),
                         [](const ::testing::TestParamInfo<KeptAttributes>& info) {
                             return std::string(info.param.label);
                         });

// An attribute that the writer may not set on the new file refuses the
// replacement: a file capability, which only a process with CAP_SETFCAP may
// set, on a file that another user may write.
TEST(AttributeRefusalTest, AnAttributeThatCannotBeSetRefusesTheReplacement) {
    const std::string why = WhyNoUsers();
    if (!why.empty()) GTEST_SKIP() << why;
    const TestUser writer("w");
    if (!writer.ok()) GTEST_SKIP() << "useradd could not make the test's user";
    // struct vfs_cap_data, revision 2: CAP_NET_BIND_SERVICE permitted.
    const uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};
    for (const Writer& each : kWriters) {
        SCOPED_TRACE(each.label);
        TemporaryFolder folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        const std::string file = folder / "file";
        MakeFile(file, 0666);
        if (setxattr(file.c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
            GTEST_SKIP() << "file capabilities cannot be set here: " << std::strerror(errno);
        }
        const std::string attributes = Attributes(file);
        const std::string outcome = RunAs(writer.uid(), writer.gid(), [&] {
            const Written written = each.write(file);
            return std::string(written.ok ? "written" : "refused") + ": " + written.error;
        });
        EXPECT_EQ(outcome.rfind("refused: ", 0), 0u) << outcome;
        EXPECT_NE(outcome.find("cannot keep the extended attribute security.capability of " + file +
                               " on the new file " + folder.path() + "/.file.nx640-"),
                  std::string::npos)
            << outcome;
        EXPECT_EQ(ReadFile(file), kOldContent);
        EXPECT_EQ(Attributes(file), attributes);
        EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
    }
}

}  // namespace hostile

}  // namespace
