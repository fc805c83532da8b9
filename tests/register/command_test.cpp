// The registration command's arguments, refusals and exit codes, through the
// library function that nx640-register and the host application share.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/registry/registry_file.h"
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/scratch_folder.h"
#include "tools/register/registration_command.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

CommandRun Command(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out;
    std::ostringstream err;
    int code = registration::RunRegistrationCommand("nx640-register", static_cast<int>(argv.size()),
                                                    argv.data(), out, err);
    return {code, out.str(), err.str()};
}

#ifndef _WIN32
// The file's bytes; empty when there is none.
std::string WholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}
#endif

class CommandTest : public ::testing::Test {
  protected:
    testsupport::RegistrySandbox sandbox_;
};

TEST_F(CommandTest, RefusesWhatIsNotTheComponentAndNamesTheReason) {
    const std::string text =
        (std::filesystem::path(testsupport::ScratchFolder()) / "not-a-module.txt").string();
    std::ofstream(text) << "not a module\n";
    const std::string other = testsupport::ProgramFolder() + NX640_OTHER_MODULE_FILE;
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        int code;
        std::string message;  // a part of the error output
    };
    for (const Case& c : {
             Case{"no arguments", {}, registration::kUsage, "usage:"},
             Case{"two paths", {"a", "b"}, registration::kUsage, "usage:"},
             Case{"an unknown option", {"--remove"}, registration::kUsage, "usage:"},
             Case{"--system alone", {"--system"}, registration::kUsage, "usage:"},
             Case{"--system twice",
                  {"--system", "--system", "--unregister"},
                  registration::kUsage,
                  "usage:"},
             Case{"a missing file",
                  {"no-such-module"},
                  registration::kNotAComponent,
                  "no-such-module: no such file"},
             Case{"a file that is no module",
                  {text},
                  registration::kNotAComponent,
                  "cannot be loaded"},
             Case{"a module that is not the component",
                  {other},
                  registration::kNotAComponent,
                  "is not the NX640 component"},
         }) {
        SCOPED_TRACE(c.label);
        CommandRun run = Command(c.arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(testsupport::KeyExists("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"));
    }
    std::filesystem::remove(text);
}

TEST_F(CommandTest, SaysWhatItRegisteredAndRemoved) {
    testsupport::LoadedModule built;
    CommandRun registered = Command({built.path()});
    EXPECT_EQ(registered.code, registration::kDone) << registered.err;
    EXPECT_NE(registered.out.find("InprocServer32: " + built.path() + "\n"), std::string::npos)
        << registered.out;

    CommandRun removed = Command({"--unregister"});
    EXPECT_EQ(removed.code, registration::kDone) << removed.err;
    EXPECT_NE(removed.out.find("removed {6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"), std::string::npos)
        << removed.out;

    CommandRun again = Command({"--unregister"});
    EXPECT_EQ(again.code, registration::kDone) << again.err;
    EXPECT_NE(again.out.find("was not registered"), std::string::npos) << again.out;
}

#ifndef _WIN32
// --system writes the system's file and leaves the user's alone; a user's
// --unregister cannot remove what the system's file registers, and says so.
TEST_F(CommandTest, SystemRegistrationGoesIntoTheSystemFile) {
    testsupport::LoadedModule built;
    const std::string classKey = "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";
    CommandRun registered = Command({"--system", built.path()});
    EXPECT_EQ(registered.code, registration::kDone) << registered.err;
    EXPECT_NE(registered.out.find("the system file " + sandbox_.systemFile()), std::string::npos)
        << registered.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox_.file()));
    EXPECT_NE(WholeFile(sandbox_.systemFile()).find(built.path()), std::string::npos);
    EXPECT_EQ(testsupport::DefaultValue(classKey + "\\InprocServer32"), built.path() + '\0');

    CommandRun user = Command({"--unregister"});
    EXPECT_EQ(user.code, registration::kDone) << user.err;
    EXPECT_NE(user.out.find("was not registered"), std::string::npos) << user.out;
    EXPECT_NE(user.out.find("note: the system registry file " + sandbox_.systemFile() +
                            " still registers"),
              std::string::npos)
        << user.out;
    EXPECT_TRUE(testsupport::KeyExists(classKey));

    CommandRun removed = Command({"--system", "--unregister"});
    EXPECT_EQ(removed.code, registration::kDone) << removed.err;
    EXPECT_NE(removed.out.find("removed "), std::string::npos) << removed.out;
    EXPECT_EQ(removed.out.find("note:"), std::string::npos) << removed.out;
    EXPECT_FALSE(testsupport::KeyExists(classKey));
    EXPECT_FALSE(std::filesystem::exists(sandbox_.file()));
}

// The user's registration and the system's are kept apart: each command
// changes its own file, and the user's wins while both are there.
TEST_F(CommandTest, TheUsersRegistrationWinsOverTheSystems) {
    testsupport::LoadedModule built;
    const std::string server = "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}\\InprocServer32";
    // The system's file names another copy of the module.
    const std::string copy = sandbox_.folder() + "/copy-" + NX640_MODULE_FILE;
    std::filesystem::copy_file(built.path(), copy);
    ASSERT_EQ(Command({"--system", copy}).code, registration::kDone);
    EXPECT_EQ(testsupport::DefaultValue(server), copy + '\0');
    ASSERT_EQ(Command({built.path()}).code, registration::kDone);
    EXPECT_EQ(testsupport::DefaultValue(server), built.path() + '\0');
    ASSERT_EQ(Command({"--unregister"}).code, registration::kDone);
    EXPECT_EQ(testsupport::DefaultValue(server), copy + '\0');
}
#endif

TEST_F(CommandTest, VersionNamesTheComponentAndTouchesNoRegistry) {
    CommandRun run = Command({"--version"});
    EXPECT_EQ(run.code, registration::kDone);
    EXPECT_EQ(run.out, "nx640-register ZEL PhNX640RK 2010-05-14, 5.1.0003.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(testsupport::KeyExists("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"));
}

// A copy of the built module at a full path of exactly length characters (in
// a folder of its own below folder, which must be absolute and shorter),
// removed again with the object.
class ModuleCopy {
  public:
    ModuleCopy(const std::string& folder, size_t length) {
        const std::string name = std::string(kSeparator) + NX640_MODULE_FILE;
        std::string path = folder + kSeparator + "nx640-long";
        folders_.push_back(path);
        // Folders of at most 200 characters, none of them empty: each adds a
        // separator and its name to the path.
        while (path.size() + name.size() < length) {
            const size_t rest = length - name.size() - path.size();
            const size_t step = rest <= 201 ? rest - 1 : rest == 202 ? 199 : 200;
            path += kSeparator + std::string(step, 'p');
            folders_.push_back(path);
        }
        path_ = path + name;
        for (const std::string& made : folders_) MakeFolder(made);
        made_ = CopyModule(testsupport::ProgramFolder() + NX640_MODULE_FILE, path_);
    }
    ~ModuleCopy() {
        RemoveFile(path_);
        // The deepest folder first.
        for (size_t i = folders_.size(); i-- > 0;) RemoveFolder(folders_[i]);
    }
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    const std::string& path() const { return path_; }
    bool made() const { return made_; }

  private:
#ifdef _WIN32
    static constexpr char kSeparator[] = "\\";
    // Through the wide functions and "\\?\", which take paths of any length.
    static std::wstring Long(const std::string& path) {
        return L"\\\\?\\" + std::wstring(path.begin(), path.end());
    }
    static void MakeFolder(const std::string& path) {
        CreateDirectoryW(Long(path).c_str(), nullptr);
    }
    static bool CopyModule(const std::string& from, const std::string& to) {
        return CopyFileW(Long(from).c_str(), Long(to).c_str(), FALSE) != 0;
    }
    static void RemoveFile(const std::string& path) { DeleteFileW(Long(path).c_str()); }
    static void RemoveFolder(const std::string& path) { RemoveDirectoryW(Long(path).c_str()); }
#else
    static constexpr char kSeparator[] = "/";
    static void MakeFolder(const std::string& path) { std::filesystem::create_directory(path); }
    static bool CopyModule(const std::string& from, const std::string& to) {
        std::error_code error;
        return std::filesystem::copy_file(from, to, error);
    }
    static void RemoveFile(const std::string& path) { std::filesystem::remove(path); }
    static void RemoveFolder(const std::string& path) { std::filesystem::remove(path); }
#endif

    std::vector<std::string> folders_;
    std::string path_;
    bool made_ = false;
};

// The longest path that a registration can name, and one longer: that one is
// refused before anything is written, saying why, and the registration made
// before keeps its module.
TEST_F(CommandTest, AModulePathTooLongToRegisterIsRefusedBeforeAnythingIsWritten) {
    const std::string inprocServer =
        "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}\\InprocServer32";
    testsupport::LoadedModule built;
    std::string folder = testsupport::ProgramFolder();
    folder.pop_back();
    struct Case {
        const char* label;
        size_t length;
        std::string message;  // empty: registered
    };
#ifdef _WIN32
    // LoadLibrary's limit, far below the 511 bytes that InprocServer32 takes.
    const std::vector<Case> cases = {
        {"259 characters", 259, ""},
        {"260 characters", 260,
         ": the path is too long to register: its full path has 260 characters; Windows "
         "loads a module from at most 259 (MAX_PATH, 260 with the terminating zero)\n"},
        {"600 characters", 600, "its full path has 600 characters"},
    };
#else
    const std::vector<Case> cases = {
        {"511 bytes", 511, ""},
        {"512 bytes", 512,
         ": the path is too long to register: its full path has 512 bytes; InprocServer32 "
         "takes at most 511\n"},
        {"2000 bytes", 2000, "its full path has 2000 bytes"},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(Command({built.path()}).code, registration::kDone);
        ModuleCopy copy(folder, c.length);
        ASSERT_TRUE(copy.made()) << copy.path();
        ASSERT_EQ(copy.path().size(), c.length);

        CommandRun run = Command({copy.path()});
        if (c.message.empty()) {
            EXPECT_EQ(run.code, registration::kDone) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(testsupport::DefaultValue(inprocServer), copy.path() + '\0');
        } else {
            EXPECT_EQ(run.code, registration::kNotAComponent);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(run.err.rfind("nx640-register: " + copy.path() + ": ", 0), 0u) << run.err;
            EXPECT_EQ(testsupport::DefaultValue(inprocServer), built.path() + '\0');
        }
    }
}

#ifndef _WIN32
TEST_F(CommandTest, ADamagedRegistryFileIsReportedWithItsLineAndLeftAsItIs) {
    const std::string damaged = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n@=\"unterminated\n";
    std::ofstream(sandbox_.file()) << damaged;
    testsupport::LoadedModule built;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{built.path()}, std::vector<std::string>{"--unregister"}}) {
        SCOPED_TRACE(arguments[0]);
        CommandRun run = Command(arguments);
        EXPECT_EQ(run.code, registration::kIncomplete);
        EXPECT_NE(run.err.find(sandbox_.file() + ":4: "), std::string::npos) << run.err;
        // The file's fault alone, not the routines' view of keys they could not read.
        EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("is still there"), std::string::npos) << run.err;
        std::ifstream file(sandbox_.file());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), damaged);
    }
}

// A registry file that the environment does not name for every process alike
// is refused before anything is written, with the variable and the reason.
TEST_F(CommandTest, ARelativeOrEmptyRegistryVariableIsRefused) {
    testsupport::LoadedModule built;
    const std::string relative = "nx640-command-relative.reg";
    struct Case {
        const char* label;
        std::string registry;
        std::string message;  // a part of the error output
    };
    for (const Case& c : {
             Case{"relative", relative,
                  "nx640-register: NX640_REGISTRY is the relative path \"" + relative + "\""},
             Case{"empty", "", "nx640-register: NX640_REGISTRY is set but empty"},
         }) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{built.path()}, std::vector<std::string>{"--unregister"}}) {
            SCOPED_TRACE(std::string(c.label) + " " + arguments[0]);
            setenv("NX640_REGISTRY", c.registry.c_str(), 1);
            CommandRun run = Command(arguments);
            setenv("NX640_REGISTRY", sandbox_.file().c_str(), 1);
            EXPECT_EQ(run.code, registration::kIncomplete);
            EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(std::filesystem::exists(relative));
            EXPECT_FALSE(std::filesystem::exists(relative + ".lock"));
            EXPECT_FALSE(std::filesystem::exists(sandbox_.file()));
        }
    }
}

// A folder that someone made read-only: registration and removal name the
// file that could not be made there and why, not the keys that are missing
// or still there afterwards. Root too leaves such a folder alone.
TEST_F(CommandTest, AReadOnlyRegistryFolderIsNamedAsTheReason) {
    testsupport::LoadedModule built;
    struct Case {
        const char* label;
        bool registeredBefore;
        std::vector<std::string> arguments;
    };
    for (const Case& c :
         {Case{"register", false, {built.path()}}, Case{"unregister", true, {"--unregister"}}}) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(sandbox_.file());
        if (c.registeredBefore) {
            ASSERT_EQ(Command({built.path()}).code, registration::kDone);
        }
        const std::string before = WholeFile(sandbox_.file());
        ASSERT_EQ(chmod(sandbox_.folder().c_str(), 0555), 0);
        CommandRun run = Command(c.arguments);
        chmod(sandbox_.folder().c_str(), 0755);
        EXPECT_EQ(run.code, registration::kIncomplete);
        EXPECT_NE(run.err.find("cannot create the temporary file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the folder " + sandbox_.folder() + " is read-only (mode 0555)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("does not exist (error 2)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("is still there"), std::string::npos) << run.err;
        EXPECT_EQ(WholeFile(sandbox_.file()), before);
    }
}

// Another process holds the registry's lock: after a second the command says
// once whom it waits for, and goes on when the lock is released.
TEST_F(CommandTest, AHeldLockIsNamedAndWaitedFor) {
    testsupport::LoadedModule built;
    const std::string lockPath = sandbox_.file() + ".lock";
    const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const std::string pid = std::to_string(getpid()) + "\n";
    ASSERT_EQ(write(holder, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        close(holder);
    });
    const CommandRun run = Command({built.path()});
    release.join();
    EXPECT_EQ(run.code, registration::kDone) << run.err;
    EXPECT_EQ(run.err, "nx640-register: waiting for the registry lock held by process " +
                           std::to_string(getpid()) + "\n");
    EXPECT_TRUE(testsupport::KeyExists("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"));
}

// A lock held for longer than the writer's patience: it gives up and says
// who holds it. (The commands wait kLockPatience, 30 s; this lock is asked
// to wait less.)
TEST_F(CommandTest, ALockHeldTooLongIsGivenUpNamingItsHolder) {
    const std::string lockPath = sandbox_.file() + ".lock";
    const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const std::string pid = std::to_string(getpid()) + "\n";
    ASSERT_EQ(write(holder, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    long told = -1;
    standin::RegistryFileLock lock(
        sandbox_.file(), [&told](long process) { told = process; },
        std::chrono::milliseconds(1500));
    close(holder);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(told, static_cast<long>(getpid()));
    EXPECT_NE(lock.error().find("the registry lock " + lockPath + " is held by process " +
                                std::to_string(getpid()) + "; gave up after waiting 1 s"),
              std::string::npos)
        << lock.error();
    EXPECT_EQ(standin::kLockPatience, std::chrono::seconds(30));
}

#ifdef NX640_CAPPED_PROGRAM_TESTS
// Out of memory, the registration commands speak of the registry and change
// nothing: the program runs with its address space capped at 100 MB, on a
// registry file that needs more.
TEST_F(CommandTest, OutOfMemoryIsSaidOfTheRegistry) {
    testsupport::LoadedModule built;
    std::string big = "REGEDIT4\n\n";
    for (int i = 0; i < 400000; ++i) {
        big += "[HKEY_CLASSES_ROOT\\NX640Test.Bulk\\K" + std::to_string(i) + "]\n@=\"v\"\n\n";
    }
    std::ofstream(sandbox_.file(), std::ios::binary) << big;
    for (const std::string& arguments : {built.path(), std::string("--unregister")}) {
        SCOPED_TRACE(arguments);
        const std::string command = "ulimit -v 100000; exec '" + testsupport::ProgramFolder() +
                                    "nx640-register' '" + arguments + "' 2>&1";
        FILE* pipe = popen(("bash -c \"" + command + "\"").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == registration::kIncomplete)
            << output;
        EXPECT_NE(output.find("nx640-register: out of memory: the registry needs more memory "
                              "than this process can have; nothing was changed"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("configuration"), std::string::npos) << output;
        EXPECT_EQ(WholeFile(sandbox_.file()), big);
    }
}
#endif
#endif

}  // namespace
