// The registration command's arguments, refusals and exit codes, through the
// library function that nx640-register and the host application share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"
#include "tools/register/registration_command.h"

namespace {

// Output and error text are kept apart, so a test can tell which stream a message went to.
struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

CommandRun Command(const std::vector<std::string>& arguments) {
    // The pointers borrow from the caller's strings and hold only while those live, which covers
    // the call below. The program name is passed separately and is not an element, so empty
    // arguments give a count of 0. No null entry ends the array.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out;
    std::ostringstream err;
    int code = registration::RunRegistrationCommand("nx640-register", static_cast<int>(argv.size()),
                                                    argv.data(), out, err);
    return {code, out.str(), err.str()};
}

// GoogleTest builds a new fixture for each test, so each starts with its own sandbox, and a test
// that runs the command several times does so against the same one.
class CommandTest : public ::testing::Test {
  protected:
    testsupport::RegistrySandbox sandbox_;
};

TEST_F(CommandTest, RefusesWhatIsNotTheComponentAndNamesTheReason) {
    const std::string text =
        (std::filesystem::temp_directory_path() / "nx640-not-a-module.txt").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command looks at it.
    std::ofstream(text) << "not a module\n";
    // The two parts are joined with nothing between them, so one of them has to supply the path
    // separator.
    const std::string other = testsupport::ProgramFolder() + NX640_OTHER_MODULE_FILE;
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        int code;
        std::string message;  // a part of the error output
    };
    // Each element names Case because a range-for over a braced list must deduce one element type.
    // Wrong argument shapes give kUsage, while a single path that is missing, unloadable or
    // another module gives kNotAComponent.
    for (const Case& c : {
             Case{"no arguments", {}, registration::kUsage, "usage:"},
             Case{"two paths", {"a", "b"}, registration::kUsage, "usage:"},
             Case{"an unknown option", {"--remove"}, registration::kUsage, "usage:"},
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
        // The rows share one sandbox, so a key written by one row would also fail the rows after
        // it.
        EXPECT_FALSE(testsupport::KeyExists("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"));
    }
    // EXPECT failures do not leave the test, so the file is also removed after a failed row.
    std::filesystem::remove(text);
}

// The three commands build on each other: the first removal needs the registration before it, and
// the second needs the key to be gone already.
TEST_F(CommandTest, SaysWhatItRegisteredAndRemoved) {
    testsupport::LoadedModule built;
    CommandRun registered = Command({built.path()});
    EXPECT_EQ(registered.code, registration::kDone) << registered.err;
    // The newline is part of the expected text, so a printed path that merely begins with the
    // module's path does not match.
    EXPECT_NE(registered.out.find("InprocServer32: " + built.path() + "\n"), std::string::npos)
        << registered.out;

    CommandRun removed = Command({"--unregister"});
    EXPECT_EQ(removed.code, registration::kDone) << removed.err;
    EXPECT_NE(removed.out.find("removed {6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"), std::string::npos)
        << removed.out;

    // Removing what is not there still ends with kDone; only the wording tells the two outcomes
    // apart.
    CommandRun again = Command({"--unregister"});
    EXPECT_EQ(again.code, registration::kDone) << again.err;
    EXPECT_NE(again.out.find("was not registered"), std::string::npos) << again.out;
}

// The whole output is compared, not a part of it, so a change to the name, date or version that
// the command prints has to be made here too.
TEST_F(CommandTest, VersionNamesTheComponentAndTouchesNoRegistry) {
    CommandRun run = Command({"--version"});
    EXPECT_EQ(run.code, registration::kDone);
    EXPECT_EQ(run.out, "nx640-register ZEL PhNX640RK 2010-05-14, 5.1.0003.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(testsupport::KeyExists("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}"));
}

#ifndef _WIN32
TEST_F(CommandTest, ADamagedRegistryFileIsReportedWithItsLineAndLeftAsItIs) {
    const std::string damaged = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n@=\"unterminated\n";
    std::ofstream(sandbox_.file()) << damaged;
    testsupport::LoadedModule built;
    // Registering and unregistering run against the same damaged file. The second pass depends on
    // the first having left it alone, which the comparison at the end of each pass checks.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{built.path()}, std::vector<std::string>{"--unregister"}}) {
        SCOPED_TRACE(arguments[0]);
        CommandRun run = Command(arguments);
        EXPECT_EQ(run.code, registration::kIncomplete);
        EXPECT_NE(run.err.find(sandbox_.file() + ":4: "), std::string::npos) << run.err;
        std::ifstream file(sandbox_.file());
        // The content is compared as a whole, so a partial rewrite or an appended key would fail
        // as well.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), damaged);
    }
}

// A registry file that the environment does not name for every process alike
// is refused before anything is written, with the variable and the reason.
TEST_F(CommandTest, ARelativeOrEmptyRegistryVariableIsRefused) {
    testsupport::LoadedModule built;
    // A relative name is resolved against the current directory, so that is where a file written
    // by mistake would turn up.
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
            // The sandbox path is put back before the checks, so the next pass and the fixture's
            // teardown do not meet the refused value.
            setenv("NX640_REGISTRY", sandbox_.file().c_str(), 1);
            EXPECT_EQ(run.code, registration::kIncomplete);
            // A reverse search limited to position 0 is a starts-with test: the message must open
            // the error output, not just occur in it.
            EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
            EXPECT_EQ(run.out, "");
            // No trace may remain: neither the relative file, nor a lock file beside it, nor the
            // sandbox's own file as a fallback.
            EXPECT_FALSE(std::filesystem::exists(relative));
            EXPECT_FALSE(std::filesystem::exists(relative + ".lock"));
            EXPECT_FALSE(std::filesystem::exists(sandbox_.file()));
        }
    }
}
#endif

}  // namespace
