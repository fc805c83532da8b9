// The stand-in registry of the native build: the Windows behaviour that the
// registration routines rely on, and its file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/olestring.h"
#include "platform/registry/registry_error.h"
#include "platform/registry/registry_location.h"
#include "platform/registry/registry_model.h"
#include "platform/registry/registry_key.h"
#include "tests/support/registry_sandbox.h"

namespace {

using testsupport::DefaultValue;
using testsupport::KeyExists;

// Binary mode keeps CR LF pairs as they are, so comparisons are byte for byte. A file that cannot
// be opened reads as the empty text, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Replaces the file's whole content. The stream is a temporary, closed at the end of the
// statement, so the text is on disk before the next registry call. A failed write is not reported.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own sandbox_. The
// tests put files straight into its paths, then reach them through the registry calls.
class StandInRegistryTest : public ::testing::Test {
  protected:
    // Returns the key, which tests false when the call failed. The error code is lost unless the
    // caller passes status; disposition may be left null, and the call then gets a local variable
    // to fill.
    RegistryKey Create(HKEY parent, const char* path, DWORD* disposition = nullptr,
                       LSTATUS* status = nullptr) {
        RegistryKey key;
        DWORD ignored = 0;
        LSTATUS result = RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, key.Receive(),
                                         disposition != nullptr ? disposition : &ignored);
        if (status != nullptr) *status = result;
        return key;
    }
    // An empty path opens parent itself, which tests use to reach the root without needing a key
    // in it.
    LSTATUS Open(HKEY parent, const char* path, RegistryKey* key) {
        return RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, key->Receive());
    }

    testsupport::RegistrySandbox sandbox_;
};

TEST_F(StandInRegistryTest, KeyNamesCompareWithoutCaseAndKeepTheirCase) {
    DWORD disposition = 0;
    // One call makes all three levels. The disposition tells of the last key on the path, here
    // Gamma.
    ASSERT_TRUE(Create(HKEY_CLASSES_ROOT, "Alpha\\Beta\\Gamma", &disposition));
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    struct Case {
        const char* label;
        const char* path;
    };
    for (const Case& c :
         {Case{"same case", "Alpha\\Beta\\Gamma"}, Case{"other case", "ALPHA\\beta\\gAmMa"},
          Case{"doubled and trailing backslashes", "alpha\\\\BETA\\"}}) {
        SCOPED_TRACE(c.label);
        // Create on an existing path must open it, whatever the spelling. Had "ALPHA" been taken
        // for another key, the disposition would be REG_CREATED_NEW_KEY and the subkey check after
        // the loop would find two names.
        Create(HKEY_CLASSES_ROOT, c.path, &disposition);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        RegistryKey key;
        EXPECT_EQ(Open(HKEY_CLASSES_ROOT, c.path, &key), ERROR_SUCCESS);
    }
    // The set compares names with case, so this also shows that the spelling of the first creation
    // was kept after the later calls in other cases.
    EXPECT_EQ(testsupport::SubkeyNames(""), (std::set<std::string>{"Alpha"}));
    EXPECT_EQ(testsupport::SubkeyNames("alpha"), (std::set<std::string>{"Beta"}));
    // "/" is an ordinary character.
    Create(HKEY_CLASSES_ROOT, "Alpha/Delta", &disposition);
    // A new key directly below the root, not Delta below Alpha: only the backslash separates
    // levels.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(testsupport::SubkeyNames(""), (std::set<std::string>{"Alpha", "Alpha/Delta"}));
}

TEST_F(StandInRegistryTest, ErrorCodesAreThoseOfWindows) {
    // The handle is that of Child, the last key on the path, not of Parent. It is kept open until
    // the end of the test, when Child has been deleted.
    RegistryKey parent = Create(HKEY_CLASSES_ROOT, "Parent\\Child");
    ASSERT_TRUE(parent);
    RegistryKey key;
    LSTATUS status = ERROR_SUCCESS;
    struct Case {
        const char* label;
        LSTATUS result;
        LSTATUS expected;
    };
    // The calls stand in the initializer list, so they all run in the order written before the
    // first check. In the create case the comma expression makes Create fill status before status
    // is read as the result.
    for (const Case& c : {
             Case{"open a missing key", Open(HKEY_CLASSES_ROOT, "Parent\\Missing", &key),
                  ERROR_FILE_NOT_FOUND},
             Case{"delete a missing key", RegDeleteKeyA(HKEY_CLASSES_ROOT, "Missing"),
                  ERROR_FILE_NOT_FOUND},
             Case{"delete a key with subkeys", RegDeleteKeyA(HKEY_CLASSES_ROOT, "Parent"),
                  ERROR_ACCESS_DENIED},
             Case{"open with a leading backslash", Open(HKEY_CLASSES_ROOT, "\\Parent", &key),
                  ERROR_BAD_PATHNAME},
             Case{"create with a leading backslash",
                  (Create(HKEY_CLASSES_ROOT, "\\Other", nullptr, &status), status),
                  ERROR_BAD_PATHNAME},
             Case{"delete with a leading backslash", RegDeleteKeyA(HKEY_CLASSES_ROOT, "\\Parent"),
                  ERROR_BAD_PATHNAME},
             Case{"close a handle that is not open",
                  RegCloseKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234))),
                  ERROR_INVALID_HANDLE},
         }) {
        EXPECT_EQ(c.result, c.expected) << c.label;
    }
    // None of the refused calls may have changed anything. Child then has to go before Parent,
    // since a key that still has subkeys answers ERROR_ACCESS_DENIED, as in the table above.
    EXPECT_TRUE(KeyExists("Parent\\Child"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "PARENT\\child"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists("Parent\\Child"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Parent"), ERROR_SUCCESS);
    // A handle outlives its key and then says so.
    EXPECT_EQ(
        RegSetValueExA(parent.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
        ERROR_KEY_DELETED);
}

// The size passed in counts the terminating zero, the size given back on success does not: 15 goes
// in and 14 comes out for a name of 14 characters. On failure the size stays what the caller
// passed.
TEST_F(StandInRegistryTest, EnumerationAnswersMoreDataAndNoMoreItems) {
    RegistryKey parent = Create(HKEY_CLASSES_ROOT, "Parent");
    ASSERT_TRUE(Create(parent.get(), "FourteenChars.")) << "a name of 14 characters";
    struct Case {
        const char* label;
        DWORD index;
        DWORD size;
        LSTATUS result;
        DWORD sizeAfter;
        const char* name;
    };
    for (const Case& c : {
             Case{"room for 4", 0, 5, ERROR_MORE_DATA, 5, "untouched"},
             Case{"room for 14 without the zero", 0, 14, ERROR_MORE_DATA, 14, "untouched"},
             Case{"room for 14 and the zero", 0, 15, ERROR_SUCCESS, 14, "FourteenChars."},
             Case{"past the last subkey", 1, 15, ERROR_NO_MORE_ITEMS, 15, "untouched"},
         }) {
        SCOPED_TRACE(c.label);
        // The marker text shows whether a failing call wrote into the buffer, even a cut-off name.
        // The buffer is larger than each size in the table.
        char name[32] = "untouched";
        // A copy, because the call both reads and writes the size.
        DWORD size = c.size;
        EXPECT_EQ(
            RegEnumKeyExA(parent.get(), c.index, name, &size, nullptr, nullptr, nullptr, nullptr),
            c.result);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(StandInRegistryTest, TheDefaultValueHasTwoNamesAndKeepsItsBytes) {
    RegistryKey key = Create(HKEY_CLASSES_ROOT, "Valued");
    DWORD size = 64;
    char data[64];
    // The key exists but nothing has set its default value, which is a different state from an
    // empty text: the query answers as for a missing value.
    EXPECT_EQ(RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                               &size),
              ERROR_FILE_NOT_FOUND);
    // Written under the name "" and read back below under the null name; both mean the default
    // value. The 5 bytes are the four letters and the zero.
    ASSERT_EQ(RegSetValueExA(key.get(), "", 0, REG_SZ, reinterpret_cast<const BYTE*>("text"), 5),
              ERROR_SUCCESS);
    // The length is given because the stored zero belongs to the value; built without it, the
    // expected string would end after four characters.
    EXPECT_EQ(DefaultValue("Valued"), std::string("text\0", 5));
    // One byte too few for the 5 stored. The call must then report the size needed and the type,
    // so that a caller can allocate and ask again.
    size = 4;
    DWORD type = 0;
    EXPECT_EQ(
        RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_SZ);
}

TEST_F(StandInRegistryTest, TheFileIsARegExportWithEscapesAndReadsBack) {
    RegistryKey key = Create(HKEY_CLASSES_ROOT, "Quote\"d\\Name, with blank");
    // The stored text is C:\dir\"file".dll, with a backslash right before a quote. In the file
    // each of the two gets a backslash of its own, so that pair becomes three backslashes and a
    // quote.
    const char text[] = "C:\\dir\\\"file\".dll";
    ASSERT_EQ(RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              ERROR_SUCCESS);
    const BYTE bytes[] = {0x01, 0x00, 0xFF};
    ASSERT_EQ(RegSetValueExA(key.get(), "Raw", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    // A line feed cannot stand inside a quoted text of a line-based file. The value is therefore
    // written as bytes with its type number, hex(1) for REG_SZ: 61,0a,62 for the characters and 00
    // for the zero.
    ASSERT_EQ(
        RegSetValueExA(key.get(), "Two lines", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\nb"), 4),
        ERROR_SUCCESS);
    // The key made on the way, Quote"d, gets a section of its own although it has no values. Key
    // names are written without escapes, unlike value names and texts.
    const std::string expected =
        "REGEDIT4\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\Quote\"d]\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\Quote\"d\\Name, with blank]\n"
        "@=\"C:\\\\dir\\\\\\\"file\\\".dll\"\n"
        "\"Raw\"=hex:01,00,ff\n"
        "\"Two lines\"=hex(1):61,0a,62,00\n"
        "\n";
    EXPECT_EQ(ReadFile(sandbox_.file()), expected);

    // Another writer's file, with CRLF, comments and a continued byte list.
    WriteFile(sandbox_.file(),
              "REGEDIT4\r\n\r\n; written by hand\r\n"
              "[hkey_classes_root\\Quote\"d\\Name, with blank]\r\n"
              "@=\"back\\\\slash \\\"quoted\\\"\"\r\n"
              "\"Raw\"=hex:01,\\\r\n  02\r\n");
    // The file was replaced behind the registry's back, and the next call must see the new
    // content. The 20 bytes are the 19 characters left once the escapes are resolved, and the
    // zero. The section's lower-case root name is accepted too.
    EXPECT_EQ(DefaultValue("QUOTE\"D\\name, WITH blank"),
              std::string("back\\slash \"quoted\"\0", 20));
    DWORD size = 8;
    BYTE read[8];
    RegistryKey reopened;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "Quote\"d\\Name, with blank", &reopened), ERROR_SUCCESS);
    // The name is found without regard to case. The byte list goes on over the line ended by a
    // backslash, so size drops from the 8 offered to the 2 bytes of both lines.
    EXPECT_EQ(RegQueryValueExA(reopened.get(), "raw", nullptr, nullptr, read, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(read, read + size), (std::vector<BYTE>{0x01, 0x02}));
}

TEST_F(StandInRegistryTest, ADamagedFileIsNamedWithItsLineAndNeverReplaced) {
    struct Case {
        const char* label;
        std::string content;
        int line;
    };
    for (const Case& c : {
             // An empty file is damaged because it lacks the header; a missing file is not, and
             // counts as an empty registry. Tests that want no file must remove it instead of
             // writing an empty text.
             Case{"an empty file", "", 1},
             Case{"no header", "[HKEY_CLASSES_ROOT\\A]\n", 1},
             Case{"a quoted text without its end", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\n",
                  4},
             Case{"an unknown escape", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"\\n\"\n", 3},
             Case{"a value before any key", "REGEDIT4\n@=\"x\"\n", 2},
             Case{"another hive", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", 2},
             Case{"a line of nothing known", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\nvalue\n", 4},
             Case{"a bad byte", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"b\"=hex:0g\n", 3},
             Case{"a key without ']'", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n", 2},
             Case{"an empty key name", "REGEDIT4\n[HKEY_CLASSES_ROOT\\A\\\\B]\n", 2},
         }) {
        SCOPED_TRACE(c.label);
        WriteFile(sandbox_.file(), c.content);
        RegistryKey key;
        LSTATUS status = ERROR_SUCCESS;
        // Reading and writing must both refuse. If Create went on with what could be read, saving
        // would replace the damaged file and lose the rest of what its owner had in it.
        EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "A", &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_FALSE(Create(HKEY_CLASSES_ROOT, "B", nullptr, &status));
        EXPECT_EQ(status, ERROR_REGISTRY_CORRUPT);
        const std::string where = sandbox_.file() + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(DescribeRegistryError(status).find(where), std::string::npos)
            << DescribeRegistryError(status);
        // Checked after the failed Create, the call that could have rewritten the file.
        EXPECT_EQ(ReadFile(sandbox_.file()), c.content);
    }
}

TEST_F(StandInRegistryTest, TheFileIsFoundWhereTheEnvironmentSays) {
    struct Case {
        const char* label;
        const char* registry;  // NX640_REGISTRY; null: unset
        const char* config;    // XDG_CONFIG_HOME; null: unset
        std::string path;      // the file; empty: refused
        std::string problem;   // a part of the reason when refused
    };
    // The values are copied into strings at once, because setenv and unsetenv below may invalidate
    // what getenv returned. The pointer saved is used later only to tell an unset variable from a
    // set one.
    const char* homeValue = std::getenv("HOME");
    const std::string home = homeValue != nullptr ? homeValue : "";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = saved != nullptr ? saved : "";
    for (const Case& c : {
             Case{"NX640_REGISTRY", "/x/r.reg", "/cfg", "/x/r.reg", ""},
             Case{"XDG_CONFIG_HOME", nullptr, "/cfg", "/cfg/nx640/registry.reg", ""},
             Case{"a relative XDG_CONFIG_HOME is ignored", nullptr, "cfg",
                  home + "/.config/nx640/registry.reg", ""},
             Case{"neither", nullptr, nullptr, home + "/.config/nx640/registry.reg", ""},
             Case{"an empty NX640_REGISTRY", "", "/cfg", "",
                  "NX640_REGISTRY is set but empty: set it to the registry file's absolute "
                  "path, or unset it to use /cfg/nx640/registry.reg"},
             Case{"a relative NX640_REGISTRY", "nx640-relative.reg", nullptr, "",
                  "NX640_REGISTRY is the relative path \"nx640-relative.reg\""},
             Case{"one in the current folder", "./r.reg", nullptr, "", "relative path"},
             Case{"one in a folder below", "sub/r.reg", nullptr, "", "relative path"},
         }) {
        SCOPED_TRACE(c.label);
        // Both variables are set or removed for each row, so that nothing is carried over from the
        // row before.
        c.registry ? setenv("NX640_REGISTRY", c.registry, 1) : unsetenv("NX640_REGISTRY");
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        std::string path;
        std::string problem;
        // The function returns true and fills path, or returns false and fills problem with the
        // reason.
        EXPECT_EQ(standin::RegistryFilePath(&path, &problem), c.problem.empty());
        if (c.problem.empty()) {
            EXPECT_EQ(path, c.path);
            // Accepted paths are only compared, never opened: they lie outside the sandbox, and
            // one of them is where the user's real registry file would be.
            continue;
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // Every call then fails and says why; no file is made anywhere.
        RegistryKey key;
        // The empty path names the root, which needs no key to exist, so the failure can only come
        // from the file's location.
        EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "", &key), ERROR_REGISTRY_IO_FAILED);
        LSTATUS status = ERROR_SUCCESS;
        EXPECT_FALSE(Create(HKEY_CLASSES_ROOT, "Written", nullptr, &status));
        EXPECT_EQ(status, ERROR_REGISTRY_IO_FAILED);
        EXPECT_NE(DescribeRegistryError(status).find(c.problem), std::string::npos)
            << DescribeRegistryError(status);
        // Only rows that are refused get here, and each of them sets registry, so the pointer is
        // not null. Relative names are looked up in the current folder, where a registry that
        // accepted them would have made the file.
        EXPECT_FALSE(std::ifstream(c.registry).is_open());
    }
    // The environment belongs to the whole process, so later tests would see what is left here.
    // The loop uses only EXPECT checks, which do not return, so a failed row still reaches this
    // point.
    saved != nullptr ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1)
                     : unsetenv("XDG_CONFIG_HOME");
    setenv("NX640_REGISTRY", sandbox_.file().c_str(), 1);
}

// A change rewrites only what it touches; every other byte of the file stays.
TEST_F(StandInRegistryTest, AChangeKeepsTheRestOfTheFile) {
    const std::string header = "REGEDIT4\n; mine\n\n";
    // Sets a text value in an existing key and returns the first error. The key is opened, not
    // created, so a misspelt key in a row shows up as a failure instead of a new section.
    auto setText = [](const char* key, const char* name, const char* text) {
        RegistryKey opened;
        LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_ALL_ACCESS, opened.Receive());
        if (status != ERROR_SUCCESS) return status;
        return RegSetValueExA(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>(std::strlen(text) + 1));
    };
    struct Case {
        const char* label;
        std::string before;
        // A function, not a result, because each change has to run after its own row's file has
        // been written.
        std::function<LSTATUS()> change;
        std::string after;
    };
    for (const Case& c : {
             // "A" and "a" name the same key, so both sections go, along with the comment and
             // blank line that belong to the first. Section B between them stays with its blank
             // line.
             Case{"a key named in two sections goes from both",
                  header + "[HKEY_CLASSES_ROOT\\A]\n@=\"1\"\n; of A\n\n[HKEY_CLASSES_ROOT\\B]\n\n" +
                      "[HKEY_CLASSES_ROOT\\a]\n\"x\"=\"2\"\n",
                  [] { return RegDeleteKeyA(HKEY_CLASSES_ROOT, "A"); },
                  header + "[HKEY_CLASSES_ROOT\\B]\n\n"},
             Case{"a new value follows its key's last value",
                  header + "[HKEY_CLASSES_ROOT\\A]\r\n@=\"1\"\r\n; of A\r\n\r\n",
                  [&] { return setText("A", "n", "v"); },
                  header + "[HKEY_CLASSES_ROOT\\A]\r\n@=\"1\"\r\n\"n\"=\"v\"\n; of A\r\n\r\n"},
             Case{"a changed value replaces all the lines of its byte list",
                  header + "[HKEY_CLASSES_ROOT\\A]\n\"b\"=hex:01,\\\n  02\n\"c\"=\"3\"\n",
                  [&] { return setText("A", "B", "t"); },
                  header + "[HKEY_CLASSES_ROOT\\A]\n\"b\"=\"t\"\n\"c\"=\"3\"\n"},
             Case{"a key left without the keys that named it gets a section",
                  header + "[HKEY_CLASSES_ROOT\\P\\C]\n",
                  [] { return RegDeleteKeyA(HKEY_CLASSES_ROOT, "P\\C"); },
                  header + "[HKEY_CLASSES_ROOT\\P]\n\n"},
         }) {
        SCOPED_TRACE(c.label);
        WriteFile(sandbox_.file(), c.before);
        // In the row of the byte list, "B" finds the value "b": the file's spelling stays, the
        // type changes from bytes to text, and both physical lines give way to one. In the last
        // row P existed only as part of the path P\C, so without a section of its own it would
        // vanish with C.
        EXPECT_EQ(c.change(), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(sandbox_.file()), c.after);
    }
}

// Keys as deep as a file may hold are made; one deeper is refused, so that
// no file is written that could not be read back.
TEST_F(StandInRegistryTest, KeysDeeperThanTheLimitAreNotMade) {
    std::string path = "Deep";
    // "Deep" is the first level and the loop adds one for each further level, so the path ends
    // exactly at the limit.
    for (size_t depth = 1; depth < standin::kMaxKeyDepth; ++depth) path += "\\k";
    LSTATUS status = ERROR_SUCCESS;
    EXPECT_TRUE(Create(HKEY_CLASSES_ROOT, path.c_str(), nullptr, &status)) << status;
    RegistryKey deepest;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, path.c_str(), &deepest), ERROR_SUCCESS);
    // The limit counts from the root, not from the handle passed: "tooDeep" is a single level, but
    // below deepest it would be one over the limit.
    EXPECT_FALSE(Create(deepest.get(), "tooDeep", nullptr, &status));
    EXPECT_EQ(status, ERROR_INVALID_PARAMETER);
    // The file still reads.
    RegistryKey again;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, path.c_str(), &again), ERROR_SUCCESS);
}

// The lock file beside the registry file is this process's own: a link or
// another kind of file planted under its name (in a folder that others may
// write) is refused, and a second name of someone's file is locked but never
// written.
TEST_F(StandInRegistryTest, APlantedLockFileIsNeitherFollowedNorWritten) {
    // The name the registry uses for its lock, built here the same way so that something can be
    // put there before the first call.
    const std::string lock = sandbox_.file() + ".lock";
    const std::string victim = sandbox_.folder() + "/victim.txt";
    struct Case {
        const char* label;
        // An ASSERT inside one of these functions leaves only that function, not the test; the
        // checks after the call still run, and the failure is recorded all the same.
        std::function<void()> plant;
        bool refused;
    };
    const Case cases[] = {
        {"a link to a file", [&] { ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0); }, true},
        {"a dangling link",
         [&] {
             // The link's target is removed first, so that opening the lock through the link with
             // permission to create would make a new file there. The check on the target's
             // existence looks for just that.
             std::remove(victim.c_str());
             ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
         },
         true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }, true},
        {"a second name of a file", [&] { ASSERT_EQ(link(victim.c_str(), lock.c_str()), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing a link takes away the link and not its target, so this clears what the last row
        // planted. Without the registry file each row also starts with no keys.
        std::remove(lock.c_str());
        std::remove(sandbox_.file().c_str());
        // Written before planting, because a hard link needs an existing file, and written anew
        // for each row because the dangling link's row deletes it.
        WriteFile(victim, "precious\n");
        c.plant();
        LSTATUS status = ERROR_SUCCESS;
        const bool created =
            static_cast<bool>(Create(HKEY_CLASSES_ROOT, "Planted", nullptr, &status));
        // The hard link is an ordinary file and cannot be told from a lock by its kind, so the
        // call goes ahead. Its content must still be unchanged, which the check below covers.
        EXPECT_EQ(created, !c.refused) << status;
        if (std::string(c.label) == "a dangling link") {
            EXPECT_NE(access(victim.c_str(), F_OK), 0) << "the link's target was created";
        } else {
            EXPECT_EQ(ReadFile(victim), "precious\n");
        }
    }
    std::remove(lock.c_str());
}

// However deep a tree in memory is, it is taken apart without recursion: a
// recursive destructor overflowed the stack at 200,000 keys.
TEST_F(StandInRegistryTest, ATreeOfAnyDepthIsDestroyedWithoutRecursion) {
    // Far beyond kMaxKeyDepth, which limits paths in files and calls; nodes linked directly in
    // memory are not held to it.
    constexpr size_t kDepth = 200000;
    // Builds a single line of nodes, each the only subkey of the one above. Obtain returns the
    // child, which becomes the parent of the next step, so building needs no recursion either.
    auto chain = [] {
        auto root = std::make_unique<standin::RegistryNode>();
        standin::RegistryNode* node = root.get();
        for (size_t i = 0; i < kDepth; ++i) node = node->Obtain("k");
        return root;
    };
    std::unique_ptr<standin::RegistryNode> destroyed = chain();
    destroyed.reset();
    // The second way to lose a tree: the move assignment has to dispose of the 200,000 nodes that
    // assigned already holds, and the moved-from temporary dies at the end of that statement.
    std::unique_ptr<standin::RegistryNode> assigned = chain();
    *assigned = std::move(*chain());
    // The root has its one child "k" again, so the new tree did arrive.
    EXPECT_EQ(assigned->subkeys.size(), 1u);
}

// The system's file lies under the user's: a key or value that the user's
// file has wins, everything else of the system's shows through, and a missing
// system file is simply empty.
TEST_F(StandInRegistryTest, TheUsersFileIsReadOverTheSystemsFile) {
    struct Case {
        const char* label;
        std::string system;  // the system file's text; empty: no file
        std::string user;    // the user file's text; empty: no file
        std::string key;
        std::optional<std::string> value;  // its default value; nullopt: none
        std::set<std::string> subkeys;     // of the key
    };
    const std::string header = "REGEDIT4\n\n";
    // In the last row the subkey that both files have is expected as "B", the system file's
    // spelling, although the user's file writes "b". The set compares with case, so a second entry
    // "b" would fail the test.
    for (const Case& c : {
             Case{"only the system's file has the key",
                  header + "[HKEY_CLASSES_ROOT\\Shared\\Sub]\n@=\"system\"\n",
                  "",
                  "Shared\\Sub",
                  "system",
                  {}},
             Case{"only the user's file has the key",
                  "",
                  header + "[HKEY_CLASSES_ROOT\\Shared\\Sub]\n@=\"user\"\n",
                  "Shared\\Sub",
                  "user",
                  {}},
             Case{"both have the value: the user's wins",
                  header + "[HKEY_CLASSES_ROOT\\Shared]\n@=\"system\"\n",
                  header + "[HKEY_CLASSES_ROOT\\shared]\n@=\"user\"\n",
                  "SHARED",
                  "user",
                  {}},
             Case{"the user's key without the value: the system's value shows",
                  header + "[HKEY_CLASSES_ROOT\\Shared]\n@=\"system\"\n",
                  header + "[HKEY_CLASSES_ROOT\\Shared]\n\"other\"=\"user\"\n",
                  "Shared",
                  "system",
                  {}},
             Case{"subkeys of both, each once, names compared without case",
                  header + "[HKEY_CLASSES_ROOT\\Shared\\A]\n[HKEY_CLASSES_ROOT\\Shared\\B]\n",
                  header + "[HKEY_CLASSES_ROOT\\shared\\b]\n[HKEY_CLASSES_ROOT\\Shared\\C]\n",
                  "Shared",
                  std::nullopt,
                  {"A", "B", "C"}},
         }) {
        SCOPED_TRACE(c.label);
        std::remove(sandbox_.systemFile().c_str());
        std::remove(sandbox_.file().c_str());
        // An empty text in a row means that the file is absent. Writing it out would make an empty
        // file, which is refused as damaged.
        if (!c.system.empty()) WriteFile(sandbox_.systemFile(), c.system);
        if (!c.user.empty()) WriteFile(sandbox_.file(), c.user);
        EXPECT_TRUE(KeyExists(c.key));
        const std::optional<std::string> value = DefaultValue(c.key);
        // DefaultValue gives the stored bytes with their terminating zero, which the table leaves
        // out.
        EXPECT_EQ(value, c.value ? std::optional<std::string>(*c.value + '\0') : std::nullopt);
        EXPECT_EQ(testsupport::SubkeyNames(c.key), c.subkeys);
    }
}

// A change goes into the user's file alone, even for a key that only the
// system's file has; deleting what only the system's file has is refused.
TEST_F(StandInRegistryTest, ChangesGoIntoTheUsersFileAlone) {
    const std::string system = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Shared]\n@=\"system\"\n";
    WriteFile(sandbox_.systemFile(), system);
    RegistryKey shared;
    // Opening with full access succeeds although the key is not in the user's file; whether a
    // change is possible is decided by the later call.
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "Shared", &shared), ERROR_SUCCESS);
    const char text[] = "user";
    ASSERT_EQ(RegSetValueExA(shared.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              ERROR_SUCCESS);
    ASSERT_TRUE(Create(HKEY_CLASSES_ROOT, "Shared\\Mine"));
    // The new value covers the system's one when read, while the system file itself must still
    // have its old bytes.
    EXPECT_EQ(DefaultValue("Shared"), std::string(text, sizeof text));
    EXPECT_EQ(ReadFile(sandbox_.systemFile()), system);
    EXPECT_NE(ReadFile(sandbox_.file()).find("[HKEY_CLASSES_ROOT\\Shared\\Mine]"),
              std::string::npos);

    // With the user's file gone, SystemOnly exists in the system's file alone. Deleting it there
    // is not possible, and reporting success would be wrong because the key would still show
    // through.
    std::remove(sandbox_.file().c_str());
    WriteFile(sandbox_.systemFile(), system + "[HKEY_CLASSES_ROOT\\SystemOnly]\n");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "SystemOnly"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists("SystemOnly"));
}

// A system file that cannot be read is an error as the user's is, named with
// its file and line; so is a variable that names no usable file.
TEST_F(StandInRegistryTest, ADamagedSystemFileOrVariableIsAnError) {
    // The user's file is sound and has the key opened below. The open would succeed if a faulty
    // system file were silently skipped, so its failure shows that the fault is passed on.
    WriteFile(sandbox_.file(), "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Mine]\n");
    struct Case {
        const char* label;
        std::string variable;  // NX640_SYSTEM_REGISTRY
        std::string content;   // the file's text
        LSTATUS status;
        std::string problem;  // a part of the reason
    };
    for (const Case& c : {
             Case{"damaged", sandbox_.systemFile(), "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A\n",
                  ERROR_REGISTRY_CORRUPT, sandbox_.systemFile() + ":3: "},
             Case{"a relative variable", "system.reg", "", ERROR_REGISTRY_IO_FAILED,
                  "NX640_SYSTEM_REGISTRY is the relative path \"system.reg\""},
             Case{"an empty variable", "", "", ERROR_REGISTRY_IO_FAILED,
                  "NX640_SYSTEM_REGISTRY is set but empty"},
         }) {
        SCOPED_TRACE(c.label);
        // The rows with an unusable variable have no content, so nothing is written to a relative
        // path in the current folder.
        if (!c.content.empty()) WriteFile(c.variable, c.content);
        setenv("NX640_SYSTEM_REGISTRY", c.variable.c_str(), 1);
        RegistryKey key;
        const LSTATUS status = Open(HKEY_CLASSES_ROOT, "Mine", &key);
        // Put back before the checks. The reason is asked for only afterwards, so it has to come
        // from the failed call and not from another look at the environment.
        setenv("NX640_SYSTEM_REGISTRY", sandbox_.systemFile().c_str(), 1);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(DescribeRegistryError(status).find(c.problem), std::string::npos)
            << DescribeRegistryError(status);
    }
    std::string path;
    std::string problem;
    unsetenv("NX640_SYSTEM_REGISTRY");
    // Without the variable the default location is used. Only the path is worked out; the file
    // there is not opened, so the result does not depend on the machine.
    EXPECT_TRUE(standin::SystemRegistryFilePath(&path, &problem));
    setenv("NX640_SYSTEM_REGISTRY", sandbox_.systemFile().c_str(), 1);
    EXPECT_EQ(path, "/etc/nx640/registry.reg");
}

// Two processes write at once while this one reads: every read finds a whole
// file, and no write is lost.
TEST_F(StandInRegistryTest, ConcurrentWritersNeitherTearTheFileNorLoseAChange) {
    constexpr int kWriters = 2;
    constexpr int kKeysEach = 40;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        // The child inherits the environment and so works on the same sandbox file as its sibling
        // and the parent.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A failed check in the child would not reach the parent's test result, so failures
            // are counted and reported through the exit status.
            int failures = 0;
            for (int i = 0; i < kKeysEach; ++i) {
                const std::string path =
                    "Writer" + std::to_string(writer) + "\\Key" + std::to_string(i);
                // Long values make the file grow, so that a read has more chance to meet a write
                // halfway. The letter goes round the alphabet: key 0 gets 'a', key 25 'z', key 26
                // 'a' again.
                const std::string value(200, static_cast<char>('a' + i % 26));
                RegistryKey key = Create(HKEY_CLASSES_ROOT, path.c_str());
                if (!key || RegSetValueExA(key.get(), nullptr, 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(value.c_str()),
                                           static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
                    ++failures;
                }
            }
            // Leaves without running destructors or exit handlers. A normal return would run the
            // rest of the test in the child too and destroy its copy of sandbox_ while the others
            // still use the files.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    int readFailures = 0;
    int running = kWriters;
    while (running > 0) {
        RegistryKey root;
        LSTATUS status = Open(HKEY_CLASSES_ROOT, "", &root);
        // Counted and checked once after the loop, so that a fault does not print a message for
        // every one of the many reads.
        if (status != ERROR_SUCCESS) ++readFailures;
        for (pid_t& child : children) {
            int exitStatus = 0;
            // WNOHANG returns 0 while the child still runs, and the loop goes on reading. A
            // finished child is set to 0 through the reference and skipped from then on, because
            // waitpid with 0 would wait for other children.
            if (child > 0 && waitpid(child, &exitStatus, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
                child = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(readFailures, 0);
    for (int writer = 0; writer < kWriters; ++writer) {
        // If one writer saved a state it had read before the other's last change, that change
        // would be gone and one of the counts would fall below 40.
        EXPECT_EQ(testsupport::SubkeyNames("Writer" + std::to_string(writer)).size(),
                  static_cast<size_t>(kKeysEach));
    }
}

TEST_F(StandInRegistryTest, ClassIdTextIsBracedUpperCaseAndFreedByTheTaskAllocator) {
    // The fields start with zero digits to show the padding: 0x0607 must come out as "0607". Of
    // the eight bytes at the end, the first two form the fourth group and the other six the last.
    const CLSID id = {0x0A1B2C3D, 0x4E5F, 0x0607, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(id, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}");
    // The text was allocated by StringFromCLSID and belongs to the caller, who must free it with
    // this function and no other.
    CoTaskMemFree(text);
}

}  // namespace
