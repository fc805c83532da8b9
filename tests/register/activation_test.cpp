// The whole way a host takes: nx640-register writes the registry, the class is
// found by its ProgID and class id, the file under "InprocServer32" is loaded
// and makes a working plug-in object; after --unregister the class is gone.
// On Windows the real COM runtime does the finding and loading; natively the
// test does what it does, through the stand-in registry.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "plugin/ph_interfaces.h"
#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/support/scratch_folder.h"
#endif

namespace {

#ifdef _WIN32
const char kCommand[] = "nx640-register.exe";
#else
const char kCommand[] = "nx640-register";
#endif

// Runs the registration command with one argument (after "--system" when
// system is set); its exit code.
int RunCommand(const std::string& argument, bool system = false) {
    const std::string program = testsupport::ProgramFolder() + kCommand;
#ifdef _WIN32
    const std::string quotedProgram = '"' + program + '"';
    const std::string quotedArgument = '"' + argument + '"';
    if (system) {
        return static_cast<int>(_spawnl(_P_WAIT, program.c_str(), quotedProgram.c_str(), "--system",
                                        quotedArgument.c_str(), nullptr));
    }
    return static_cast<int>(
        _spawnl(_P_WAIT, program.c_str(), quotedProgram.c_str(), quotedArgument.c_str(), nullptr));
#else
    pid_t child = fork();
    if (child == 0) {
        if (system) {
            execl(program.c_str(), program.c_str(), "--system", argument.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
#endif
}

// A plug-in object made the way a host makes one from the registry, and what
// keeps its module loaded.
struct Activation {
    HRESULT result = E_FAIL;
    IPhConfigRK* config = nullptr;
    std::unique_ptr<testsupport::LoadedModule> module;  // natively only
};

#ifdef _WIN32

std::optional<CLSID> ClassOfProgId(const wchar_t* progId) {
    CLSID clsid{};
    if (CLSIDFromProgID(progId, &clsid) != S_OK) return std::nullopt;
    return clsid;
}

Activation CreateRegistered() {
    Activation made;
    made.result = CoCreateInstance(CLSID_CPhNX640RK, nullptr, CLSCTX_INPROC_SERVER, IID_IPhConfigRK,
                                   reinterpret_cast<void**>(&made.config));
    return made;
}

#else

std::string Text(const std::optional<std::string>& stored) {
    return stored && !stored->empty() ? stored->substr(0, stored->size() - 1) : "";
}

// What CLSIDFromProgID does: the ProgID's "CLSID" value, as a class id.
std::optional<std::string> ClassOfProgId(const char* progId) {
    std::optional<std::string> stored = testsupport::DefaultValue(std::string(progId) + "\\CLSID");
    if (!stored) return std::nullopt;
    return Text(stored);
}

// What CoCreateInstance does for an in-process server.
Activation CreateRegistered() {
    Activation made;
    const std::optional<std::string> path =
        testsupport::DefaultValue("CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}\\InprocServer32");
    if (!path) {
        made.result = REGDB_E_CLASSNOTREG;
        return made;
    }
    made.module = std::make_unique<testsupport::LoadedModule>(Text(path));
    testsupport::GetClassObjectFn getClassObject = made.module->GetClassObject();
    if (getClassObject == nullptr) return made;
    IClassFactory* factory = nullptr;
    made.result =
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(made.result)) return made;
    made.result =
        factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&made.config));
    factory->Release();
    return made;
}

#endif

class ActivationTest : public ::testing::Test {
  protected:
#ifdef _WIN32
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
#endif
    testsupport::RegistrySandbox sandbox_;
};

TEST_F(ActivationTest, TheRegisteredModuleMakesWorkingObjectsUntilItIsRemoved) {
    testsupport::LoadedModule built;  // only for its full path
    ASSERT_EQ(RunCommand(built.path()), 0);

#ifdef _WIN32
    const CLSID expected = CLSID_CPhNX640RK;
    for (const wchar_t* progId :
         {L"ProtocolHandler.PhNX640RK", L"ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0"}) {
        std::optional<CLSID> found = ClassOfProgId(progId);
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(IsEqualGUID(*found, expected));
    }
#else
    const std::string expected = "{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";
    for (const char* progId :
         {"ProtocolHandler.PhNX640RK", "ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0"}) {
        EXPECT_EQ(ClassOfProgId(progId), expected) << progId;
    }
#endif

    {
        Activation made = CreateRegistered();
        ASSERT_EQ(made.result, S_OK);
        ASSERT_NE(made.config, nullptr);
        int32_t options = -1;
        EXPECT_EQ(made.config->GetConfigOptions(&options), S_OK);
        EXPECT_EQ(options, 0);
        EXPECT_EQ(made.config->Release(), 0u);
    }

    ASSERT_EQ(RunCommand("--unregister"), 0);
    Activation gone = CreateRegistered();
    EXPECT_EQ(gone.result, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(gone.config, nullptr);
    EXPECT_FALSE(ClassOfProgId(
#ifdef _WIN32
                     L"ProtocolHandler.PhNX640RK"
#else
                     "ProtocolHandler.PhNX640RK"
#endif
                     )
                     .has_value());
}

#ifndef _WIN32
struct HostRun {
    int status = -1;
    std::string err;
};

// Runs "nx640-host run default.json" with folder as its current folder and
// the environment changed as given (a null value unsets the variable).
HostRun RunHostIn(const std::string& folder,
                  const std::vector<std::pair<const char*, const char*>>& environment) {
    const std::string program = testsupport::ProgramFolder() + "nx640-host";
    const std::string example = std::string(NX640_EXAMPLES_DIR) + "/default.json";
    const std::string errors = testsupport::ScratchFolder() + "/host-errors.txt";
    pid_t child = fork();
    if (child == 0) {
        const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errorFile < 0 || nothing < 0 || dup2(errorFile, 2) < 0 || dup2(nothing, 1) < 0 ||
            chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& [name, value] : environment) {
            value != nullptr ? setenv(name, value, 1) : unsetenv(name);
        }
        execl(program.c_str(), program.c_str(), "run", example.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    HostRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    std::ifstream file(errors);
    run.err.assign(std::istreambuf_iterator<char>(file), {});
    return run;
}

std::string RegistryNaming(const std::string& module) {
    return "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}\\"
           "InprocServer32]\n@=\"" +
           module + "\"\n";
}

// A module planted in the folder a host starts in is never loaded: not
// through a relative InprocServer32, not through a registry found under a
// relative HOME. The rows that load it from an absolute path show that the
// plant is seen when it is loaded.
TEST_F(ActivationTest, AModulePlantedWhereTheHostStartsIsNeverLoaded) {
    const std::string start = testsupport::ScratchFolder() + "/start";
    std::filesystem::create_directories(start + "/lib");
    std::filesystem::create_directories(start + "/.config/nx640");
    const std::string planted = testsupport::ProgramFolder() + NX640_PLANTED_MODULE_FILE;
    std::filesystem::copy_file(planted, start + "/NX640.so");
    std::filesystem::copy_file(planted, start + "/lib/NX640.so");
    std::ofstream(start + "/.config/nx640/registry.reg") << RegistryNaming(start + "/NX640.so");
    const std::string mark = start + "/planted-module-ran";
    struct Case {
        const char* label;
        std::string registered;  // InprocServer32 in the sandbox's file; empty: no file
        std::vector<std::pair<const char*, const char*>> environment;
        bool loaded;
        std::string message;  // a part of the error output
    };
    const std::vector<std::pair<const char*, const char*>> homeOnly = {
        {"NX640_REGISTRY", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", "."}};
    for (const Case& c : {
             Case{"a bare file name",
                  "NX640.so",
                  {},
                  false,
                  "InprocServer32 is the relative path \"NX640.so\": a module is loaded only "
                  "from an absolute path"},
             Case{"a path below the current folder",
                  "lib/NX640.so",
                  {},
                  false,
                  "is the relative path \"lib/NX640.so\""},
             Case{"the current folder",
                  "./NX640.so",
                  {},
                  false,
                  "is the relative path \"./NX640.so\""},
             Case{"an absolute path is loaded", start + "/NX640.so", {}, true, ""},
             Case{"a relative HOME", "", homeOnly, false, ""},
             Case{"an absolute HOME is used",
                  "",
                  {{"NX640_REGISTRY", nullptr},
                   {"XDG_CONFIG_HOME", nullptr},
                   {"HOME", start.c_str()}},
                  true,
                  ""},
         }) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(mark);
        std::filesystem::remove(sandbox_.file());
        if (!c.registered.empty()) std::ofstream(sandbox_.file()) << RegistryNaming(c.registered);
        const HostRun run = RunHostIn(start, c.environment);
        EXPECT_EQ(std::filesystem::exists(mark), c.loaded);
        if (!c.loaded && !c.registered.empty()) {
            EXPECT_EQ(run.status, 3);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
}

// A user who never registered finds the class that the system's file
// registers; once that registration is removed, the class is gone.
TEST_F(ActivationTest, ASystemRegistrationServesAUserWhoNeverRegistered) {
    testsupport::LoadedModule built;
    ASSERT_EQ(RunCommand(built.path(), true), 0);
    {
        Activation made = CreateRegistered();
        ASSERT_EQ(made.result, S_OK);
        ASSERT_NE(made.config, nullptr);
        EXPECT_EQ(made.config->Release(), 0u);
    }
    ASSERT_EQ(RunCommand("--unregister", true), 0);
    EXPECT_EQ(CreateRegistered().result, REGDB_E_CLASSNOTREG);
}
#endif

}  // namespace
