// Both writers of the project, nx640-host --save and the stand-in registry's
// file, over the same kinds of target: what they write, what they refuse, and
// that links, modes, owners, devices and FIFOs survive them; and a writer
// killed in the middle of a write, after which the next one leaves neither
// debris nor a torn file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "platform/registry.h"
#include "platform/registry_error.h"
#include "platform/registry_key.h"
#include "tests/support/host_command.h"
#include "tests/support/loaded_module.h"
#include "tests/support/scratch_files.h"
#include "tools/host/host_app.h"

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

// The names in folder (and its subfolders) that hold ".tmp-": what a writer
// must never leave behind.
std::vector<std::string> Debris(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->path().filename().string().find(".tmp-") != std::string::npos) {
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
    EXPECT_EQ(target.path, folder / "sub/../real");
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
    std::string TemporaryFile(const std::string& target) const {
        return target + ".tmp-" + std::to_string(pid_);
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
    ASSERT_TRUE(GetParam().write(target).ok);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{live.TemporaryFile(target)});
    EXPECT_EQ(live.Resume(), 0);
    EXPECT_EQ(ReadFile(target), large);
    EXPECT_EQ(Debris(folder.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWriterTest, ::testing::ValuesIn(kWriters), WriterName);

}  // namespace
