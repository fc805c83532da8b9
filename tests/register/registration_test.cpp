// The registration routines, linked in, against the registry of the build: the
// stand-in natively, the real one under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry_key.h"
#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace {

using testsupport::CreateKey;
using testsupport::DefaultValue;
using testsupport::KeyExists;
using testsupport::SubkeyNames;

const std::string kClassId = "{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";
const std::string kClassKey = "CLSID\\" + kClassId;
const std::string kIndependent = "ProtocolHandler.PhNX640RK";
const std::string kDependent = "ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0";
const std::string kDeletionCheck =
    "(lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND)";

// A stored REG_SZ: the text and its terminating zero.
std::string Stored(const std::string& text) { return text + '\0'; }

struct Raised {
    std::string condition;
    std::string source;
    int line;
    bool operator==(const Raised&) const = default;
};

void PrintTo(const Raised& raised, std::ostream* os) {
    *os << '"' << raised.condition << "\" " << raised.source << ":" << raised.line;
}

// Captures the routines' diagnostics and makes the built module the one whose
// path they register, for one test.
class RegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(module_.loaded()) << module_.path() << ": " << module_.error();
        previousSink_ = SetDiagnosticSink({&Capture, this});
        previousModule_ = ModuleHandle();
        UseModule(ModuleOf(module_));
    }
    void TearDown() override {
        SetDiagnosticSink(previousSink_);
        SetClassIdTextSource(nullptr);
        UseModule(previousModule_);
    }

    static HINSTANCE ModuleOf(const testsupport::LoadedModule& module) {
#ifdef _WIN32
        return GetModuleHandleA(module.path().c_str());
#else
        // No further reference: the handle stays valid while module is loaded.
        void* handle = dlopen(module.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle;
#endif
    }
    static void UseModule(HINSTANCE module) { DllMain(module, DLL_PROCESS_ATTACH, nullptr); }

    // The nine keys with the values that registering module path gives them.
    static std::vector<std::pair<std::string, std::string>> NineKeys(const std::string& path) {
        return {{kClassKey, "PhNX640RK"},
                {kClassKey + "\\InprocServer32", path},
                {kClassKey + "\\ProgID", kDependent},
                {kClassKey + "\\VersionIndependentProgID", kIndependent},
                {kIndependent, "PhNX640RK"},
                {kIndependent + "\\CLSID", kClassId},
                {kIndependent + "\\CurVer", kDependent},
                {kDependent, "PhNX640RK"},
                {kDependent + "\\CLSID", kClassId}};
    }
    void ExpectNineKeys(const std::string& path) {
        for (const auto& [key, value] : NineKeys(path)) {
            EXPECT_EQ(DefaultValue(key), Stored(value)) << key;
        }
        EXPECT_EQ(SubkeyNames(kClassKey),
                  (std::set<std::string>{"InprocServer32", "ProgID", "VersionIndependentProgID"}));
        EXPECT_EQ(SubkeyNames(kIndependent), (std::set<std::string>{"CLSID", "CurVer"}));
        EXPECT_EQ(SubkeyNames(kDependent), (std::set<std::string>{"CLSID"}));
    }

    static void Capture(const AssertionDiagnostic& diagnostic, void* context) {
        static_cast<RegistrationTest*>(context)->raised.push_back(
            {diagnostic.condition, diagnostic.source, diagnostic.line});
    }

    testsupport::RegistrySandbox sandbox_;
    testsupport::LoadedModule module_;
    std::vector<Raised> raised;

  private:
    DiagnosticSink previousSink_{};
    HINSTANCE previousModule_ = nullptr;
};

TEST_F(RegistrationTest, RegisteringWritesTheNineKeysWithTheModulesFullPath) {
    EXPECT_EQ(RegisterComponent(), S_OK);
    ExpectNineKeys(module_.path());
    // No threading model: the plug-in is for a single-threaded apartment.
    RegistryKey server;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str(), 0,
                            KEY_READ, server.Receive()),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(server.get(), "ThreadingModel", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(raised.empty());
}

TEST_F(RegistrationTest, RegisteringAgainOverwritesTheValuesAndAddsNothing) {
    ASSERT_EQ(RegisterComponent(), S_OK);
    for (const auto& [key, value] : NineKeys(module_.path())) {
        ASSERT_EQ(CreateKey(key, "", "stale"), ERROR_SUCCESS) << key;
        ASSERT_EQ(DefaultValue(key), Stored("stale"));
    }
    EXPECT_EQ(RegisterComponent(), S_OK);
    ExpectNineKeys(module_.path());
    EXPECT_TRUE(raised.empty());
}

// Keys beside the component's that removal must leave alone: a sibling class
// id and names that begin like the ProgIDs.
const std::vector<std::string> kNeighbours = {"CLSID\\{0DDBA11F-0000-4000-8000-000000000640}",
                                              "NX640Test.Unrelated"};

TEST_F(RegistrationTest, RemovingWhenNothingIsRegisteredRaisesNothing) {
    ASSERT_EQ(CreateKey(kNeighbours[1], "", "kept"), ERROR_SUCCESS);
    EXPECT_EQ(UnregisterComponent(), S_OK);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(DefaultValue(kNeighbours[1]), Stored("kept"));
}

TEST_F(RegistrationTest, RemovingDeletesTheThreeTreesWithAllTheyGainedAndNothingElse) {
    for (const std::string& key : kNeighbours) {
        ASSERT_EQ(CreateKey(key, "InprocServer32", "kept"), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegisterComponent(), S_OK);
    // Subkeys that registration did not write, at several depths.
    ASSERT_EQ(CreateKey(kClassKey + "\\InprocServer32", "Extra\\Deeper", "x"), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(kClassKey, "Implemented Categories\\{A}", nullptr), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(kIndependent + "\\CurVer", "More", nullptr), ERROR_SUCCESS);

    EXPECT_EQ(UnregisterComponent(), S_OK);
    EXPECT_TRUE(raised.empty());
    for (const std::string& tree : {kClassKey, kIndependent, kDependent}) {
        EXPECT_FALSE(KeyExists(tree)) << tree;
    }
    EXPECT_TRUE(KeyExists("CLSID"));
    for (const std::string& key : kNeighbours) {
        EXPECT_EQ(DefaultValue(key + "\\InprocServer32"), Stored("kept")) << key;
    }
}

// The name buffer of the deletion holds 255 characters and the zero.
TEST_F(RegistrationTest, ASubkeyNameTooLongForTheBufferStopsTheClassKeysDeletion) {
    struct Case {
        const char* label;
        size_t length;
        bool deleted;
    };
    for (const Case& c : {Case{"fits: 255 characters", 255, true},
                          Case{"does not fit: 256 characters", 256, false}}) {
        SCOPED_TRACE(c.label);
        raised.clear();
        ASSERT_EQ(RegisterComponent(), S_OK);
        const std::string name(c.length, 'n');
        ASSERT_EQ(CreateKey(kClassKey + "\\InprocServer32", name), ERROR_SUCCESS);

        EXPECT_EQ(UnregisterComponent(), S_OK);
        EXPECT_EQ(KeyExists(kClassKey), !c.deleted);
        // The ProgID trees go all the same.
        EXPECT_FALSE(KeyExists(kIndependent));
        EXPECT_FALSE(KeyExists(kDependent));
        if (c.deleted) {
            EXPECT_TRUE(raised.empty());
        } else {
            EXPECT_EQ(raised, (std::vector<Raised>{{kDeletionCheck, "stddll", 301}}));
            // The error of the key that could not go is the one passed up.
            EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, kClassKey.c_str()), ERROR_ACCESS_DENIED);
            EXPECT_EQ(SubkeyNames(kClassKey + "\\InprocServer32").count(name), 1u);
            ASSERT_EQ(testsupport::RemoveTree(HKEY_CLASSES_ROOT, kClassKey), ERROR_SUCCESS);
        }
    }
}

TEST_F(RegistrationTest, DeleteKeyTreeOfAMissingKeyIsFileNotFound) {
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "NX640Test.Unrelated\\Missing"),
              ERROR_FILE_NOT_FOUND);
}

// Key paths of the given length in bytes, below "NX640Test.Long".
std::string PathOfLength(size_t length) {
    std::string path = "NX640Test.Long";
    while (path.size() < length) {
        path += '\\';
        path += std::string(std::min<size_t>(200, length - path.size()), 'k');
    }
    return path;
}

TEST_F(RegistrationTest, WriteClassKeyCreatesNothingWhenThePathDoesNotFit) {
    // Wine's 8-bit registry calls refuse paths longer than MAX_PATH; Windows
    // and the stand-in take them.
    const BOOL fitting = testsupport::RunningUnderWine() ? FALSE : TRUE;
    struct Case {
        const char* label;
        std::string key;
        std::string subkey;  // "-": none
        size_t bytes;        // of the joined path with its zero
        BOOL result;
    };
    const std::string fits = PathOfLength(1023);
    const std::string tooLong = PathOfLength(1024);
    for (const Case& c : {
             Case{"key and subkey in 1024 bytes", fits.substr(0, 1000), fits.substr(1001), 1024,
                  fitting},
             Case{"key and subkey in 1025 bytes", tooLong.substr(0, 1000), tooLong.substr(1001),
                  1025, FALSE},
             Case{"key alone in 1025 bytes", tooLong, "-", 1025, FALSE},
         }) {
        SCOPED_TRACE(c.label);
        testsupport::RemoveTree(HKEY_CLASSES_ROOT, "NX640Test.Long");
        const bool hasSubkey = c.subkey != "-";
        ASSERT_EQ(c.key.size() + (hasSubkey ? 1 + c.subkey.size() : 0) + 1, c.bytes);
        EXPECT_EQ(WriteClassKey(c.key.c_str(), hasSubkey ? c.subkey.c_str() : nullptr, "v"),
                  c.result);
        EXPECT_EQ(KeyExists("NX640Test.Long"), c.result == TRUE);
    }
    EXPECT_TRUE(raised.empty());
}

TEST_F(RegistrationTest, WriteClassKeyWithoutAValueLeavesTheDefaultUnset) {
    EXPECT_EQ(WriteClassKey("NX640Test.Unrelated", "Sub", nullptr), TRUE);
    EXPECT_TRUE(KeyExists("NX640Test.Unrelated\\Sub"));
    EXPECT_EQ(DefaultValue("NX640Test.Unrelated\\Sub"), std::nullopt);
}

TEST_F(RegistrationTest, FormatClassIdGivesTheBracedUpperCaseTextOrNothing) {
    struct Case {
        const char* label;
        CLSID id;
        int32_t length;
        std::string text;  // "xxx…" when nothing may be written
        std::vector<Raised> raised;
    };
    const std::string untouched(39, 'x');
    for (const Case& c : {
             Case{"the component's id", CLSID_CPhNX640RK, 39, kClassId, {}},
             Case{"leading zeros and low digits",
                  IID_IClassFactory,
                  64,
                  "{00000001-0000-0000-C000-000000000046}",
                  {}},
             Case{"a buffer of 38 bytes",
                  CLSID_CPhNX640RK,
                  38,
                  untouched,
                  {{"length >= CLSID_STRING_SIZE", "stddll", 173}}},
         }) {
        SCOPED_TRACE(c.label);
        raised.clear();
        char text[64];
        std::memset(text, 'x', sizeof text);
        text[39] = '\0';
        FormatClassId(c.id, text, c.length);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(raised, c.raised);
    }
}

// Class id text sources that cannot give the whole text.
HRESULT STDAPICALLTYPE FailingSource(const CLSID&, LPOLESTR* text) {
    *text = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDAPICALLTYPE PartialSource(const CLSID& id, LPOLESTR* text) {
    HRESULT hr = StringFromCLSID(id, text);
    if (SUCCEEDED(hr)) (*text)[9] = 0;  // "{6FBF3F0D"
    return hr;
}

TEST_F(RegistrationTest, WithoutTheWholeClassIdNoKeyNamedWithItIsTouched) {
    struct Case {
        const char* label;
        ClassIdTextSource source;
        std::vector<Raised> raisedByEach;
    };
    for (const Case& c :
         {Case{"the text cannot be had", FailingSource, {{"SUCCEEDED(hr)", "stddll", 177}}},
          Case{"only part of the text comes", PartialSource, {}}}) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(RegisterComponent(), S_OK);
        ASSERT_EQ(CreateKey(kNeighbours[0], "", "kept"), ERROR_SUCCESS);
        raised.clear();
        SetClassIdTextSource(c.source);

        // Removal keeps the class key and the CLSID key above it (a partial
        // id would have named "CLSID\" or a prefix); the ProgIDs go.
        EXPECT_EQ(UnregisterComponent(), S_OK);
        EXPECT_EQ(raised, c.raisedByEach);
        EXPECT_EQ(DefaultValue(kClassKey), Stored("PhNX640RK"));
        EXPECT_EQ(DefaultValue(kNeighbours[0]), Stored("kept"));
        EXPECT_FALSE(KeyExists(kIndependent));
        EXPECT_FALSE(KeyExists(kDependent));

        // Registration writes nothing: every key is named with the id or
        // points to it.
        ASSERT_EQ(testsupport::RemoveTree(HKEY_CLASSES_ROOT, kClassKey), ERROR_SUCCESS);
        raised.clear();
        EXPECT_EQ(RegisterComponent(), S_OK);
        EXPECT_EQ(raised, c.raisedByEach);
        EXPECT_EQ(SubkeyNames("CLSID").count(kClassId), 0u);
        EXPECT_FALSE(KeyExists(kIndependent));
        EXPECT_FALSE(KeyExists(kDependent));
        SetClassIdTextSource(nullptr);
    }
}

// A module path that cannot be had, or only cut short, is never registered,
// not even as the empty text: nothing at all is written, so that a working
// registration keeps its module and an empty registry stays empty.
TEST_F(RegistrationTest, AModulePathThatCannotBeHadWhollyWritesNothing) {
    // Registers the module that UseModule gave, over an earlier registration
    // of the built module or over none, and checks what is left.
    const auto registerOver = [&](bool earlier, const std::string& registered) {
        SCOPED_TRACE(earlier ? "over an earlier registration" : "over none");
        testsupport::RemoveTree(HKEY_CLASSES_ROOT, kClassKey);
        testsupport::RemoveTree(HKEY_CLASSES_ROOT, kIndependent);
        testsupport::RemoveTree(HKEY_CLASSES_ROOT, kDependent);
        if (earlier) {
            auto* const wanted = ModuleHandle();
            UseModule(ModuleOf(module_));
            ASSERT_EQ(RegisterComponent(), S_OK);
            UseModule(wanted);
        }
        raised.clear();
        EXPECT_EQ(RegisterComponent(), S_OK);
        if (!registered.empty()) {
            EXPECT_TRUE(raised.empty());
            ExpectNineKeys(registered);
        } else {
            EXPECT_EQ(raised, (std::vector<Raised>{{"dwResult != 0", "stddll", 210}}));
            if (earlier) {
                ExpectNineKeys(module_.path());
            } else {
                EXPECT_EQ(SubkeyNames("CLSID").count(kClassId), 0u);
                EXPECT_FALSE(KeyExists(kIndependent));
                EXPECT_FALSE(KeyExists(kDependent));
            }
        }
    };
#ifdef _WIN32
    // A handle that names no module.
    UseModule(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)));
    for (bool earlier : {true, false}) registerOver(earlier, "");
#else
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        size_t length;  // of the module's full path; 0: the file is gone
        bool registered;
    };
    for (const Case& c : {Case{"511 bytes", 511, true}, Case{"512 bytes", 512, false},
                          Case{"the file was deleted after loading", 0, false}}) {
        SCOPED_TRACE(c.label);
        // A copy of the module at a path of the given length.
        fs::path folder = fs::path(sandbox_.folder()) / "copy";
        const size_t base = (folder / "NX640.so").string().size();
        if (c.length != 0) {
            ASSERT_GE(c.length, base + 2);
            size_t extra = c.length - base;  // each folder adds "/" and its name
            while (extra > 0) {
                size_t name = extra > 201 ? 200 : extra - 1;
                if (extra - (name + 1) == 1) --name;
                folder /= std::string(name, 'p');
                extra -= name + 1;
            }
        }
        const std::string file = (folder / "NX640.so").string();
        if (c.length != 0) {
            ASSERT_EQ(file.size(), c.length);
        }
        fs::remove_all(fs::path(sandbox_.folder()) / "copy");
        fs::create_directories(folder);
        fs::copy_file(module_.path(), file);
        testsupport::LoadedModule copy(file);
        ASSERT_TRUE(copy.loaded()) << copy.error();
        if (c.length == 0) fs::remove(file);
        UseModule(ModuleOf(copy));
        for (bool earlier : {true, false}) registerOver(earlier, c.registered ? file : "");
        UseModule(ModuleOf(module_));
    }
#endif
}

}  // namespace
