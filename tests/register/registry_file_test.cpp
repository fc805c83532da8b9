// What the registration commands leave of a registry file that someone wrote
// by hand, and the bounds of the files they read: what they did not change
// stays byte for byte, a damaged or too deep file is refused with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry_model.h"
#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"
#include "tools/register/registration_command.h"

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
    const int code = registration::RunRegistrationCommand(
        "nx640-register", static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

const std::string kClassKey = "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";

// A file as a person keeps it: comments, blank lines, keys out of order,
// another class under CLSID; its lines end with lineEnd.
std::string HandWritten(const std::string& lineEnd) {
    std::string text;
    for (const char* line : {
             "REGEDIT4",
             "; kept by hand: the plant's other classes",
             "",
             "[HKEY_CLASSES_ROOT\\Zeta.Viewer]",
             "@=\"Zeta\"   ",
             "; the viewer's class",
             "\"Flags\"=dword:00000010",
             "",
             "",
             "[HKEY_CLASSES_ROOT\\CLSID\\{0DDBA11F-0000-4000-8000-000000000640}\\InprocServer32]",
             "@=\"/opt/zeta/zeta.so\"",
             "[HKEY_CLASSES_ROOT\\Alpha]",
             "\"Bytes\"=hex:01,02,\\",
             "  03",
             "; the end",
         }) {
        text += line;
        text += lineEnd;
    }
    return text;
}

// A key path of depth keys below HKEY_CLASSES_ROOT, as one section.
std::string DeepKey(size_t depth) {
    std::string text = "REGEDIT4\n\n[HKEY_CLASSES_ROOT";
    text.reserve(text.size() + depth * 2 + 8);
    for (size_t i = 0; i < depth; ++i) text += "\\k";
    return text + "]\n@=\"deep\"\n";
}

// A large file: about NX640_LARGE_REGISTRY_MB megabytes of keys with long
// values, under one parent. 100 MB, where the sanitizers' Debug build, some
// twenty times slower, takes 10 MB; the time is measured in
// bench/registry_bench.cpp.
constexpr size_t kLargeFileMegabytes = NX640_LARGE_REGISTRY_MB;

std::string LargeFile() {
    const std::string value(900, 'v');
    std::string text = "REGEDIT4\r\n\r\n";
    text.reserve(kLargeFileMegabytes << 20);
    for (int i = 0; text.size() < (kLargeFileMegabytes << 20); ++i) {
        text += "[HKEY_CLASSES_ROOT\\NX640Test.Bulk\\Key" + std::to_string(i) + "]\r\n@=\"" +
                value + "\"\r\n\r\n";
    }
    return text;
}

class RegistryFileTest : public ::testing::Test {
  protected:
    testsupport::RegistrySandbox sandbox_;
};

// Registering adds its keys after what the file held, in the file's line
// ends; removing them gives back the very bytes the file had.
TEST_F(RegistryFileTest, WhatTheCommandsDidNotChangeStaysAsItWas) {
    testsupport::LoadedModule built;
    struct Case {
        std::string label;
        std::function<std::string()> content;
        const char* lineEnd;
        // What removal leaves after the original bytes: the key CLSID that
        // registering made, in a file that had none.
        std::string leftBehind;
    };
    for (const Case& c : {
             Case{"comments, blank lines and key order", [] { return HandWritten("\n"); }, "\n",
                  ""},
             Case{"CRLF line ends", [] { return HandWritten("\r\n"); }, "\r\n", ""},
             Case{"a UTF-8 byte order mark", [] { return "\xEF\xBB\xBF" + HandWritten("\n"); },
                  "\n", ""},
             Case{"no line end on the last line",
                  [] {
                      std::string text = HandWritten("\r\n");
                      return text.substr(0, text.size() - 2);
                  },
                  "\r\n", "\r\n"},
             Case{"a key 512 levels deep", [] { return DeepKey(standin::kMaxKeyDepth); }, "\n",
                  "[HKEY_CLASSES_ROOT\\CLSID]\n\n"},
             Case{"a " + std::to_string(kLargeFileMegabytes) + " MB file", LargeFile, "\r\n",
                  "[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n"},
         }) {
        SCOPED_TRACE(c.label);
        const std::string original = c.content();
        WriteFile(sandbox_.file(), original);

        const CommandRun registered = Command({built.path()});
        ASSERT_EQ(registered.code, registration::kDone) << registered.err;
        const std::string written = ReadFile(sandbox_.file());
        EXPECT_EQ(written.compare(0, original.size(), original), 0);
        EXPECT_EQ(testsupport::DefaultValue(kClassKey + "\\InprocServer32"), built.path() + '\0');
        // Every line added has the file's line end.
        const std::string added = written.substr(original.size());
        size_t ends = 0;
        for (size_t at = added.find(c.lineEnd); at != std::string::npos;
             at = added.find(c.lineEnd, at + 1)) {
            ++ends;
        }
        EXPECT_EQ(ends, static_cast<size_t>(std::count(added.begin(), added.end(), '\n'))) << added;

        const CommandRun removed = Command({"--unregister"});
        ASSERT_EQ(removed.code, registration::kDone) << removed.err;
        const std::string left = ReadFile(sandbox_.file());
        EXPECT_TRUE(left == original + c.leftBehind) << left.substr(0, 2000);
        EXPECT_FALSE(testsupport::KeyExists(kClassKey));
    }
}

// A registration written again over one edited by hand: the value's line is
// written anew in its place; the comments around it stay.
TEST_F(RegistryFileTest, AChangedValueIsWrittenInItsPlace) {
    testsupport::LoadedModule built;
    ASSERT_EQ(Command({built.path()}).code, registration::kDone);
    std::string text = ReadFile(sandbox_.file());
    const std::string line = "@=\"" + built.path() + "\"\n";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, line.size(), "; moved by hand\n@=\"/old/NX640.so\"\n; until next week\n");
    text =
        "REGEDIT4\n; registered by the installer\n" + text.substr(std::string("REGEDIT4\n").size());
    WriteFile(sandbox_.file(), text);

    ASSERT_EQ(Command({built.path()}).code, registration::kDone);
    std::string expected = text;
    expected.replace(expected.find("@=\"/old/NX640.so\"\n"),
                     std::string("@=\"/old/NX640.so\"\n").size(), line);
    EXPECT_EQ(ReadFile(sandbox_.file()), expected);
}

// A key path deeper than the Windows registry allows is refused with the file
// and line, by every command, without a crash and without a change.
TEST_F(RegistryFileTest, AKeyPathTooDeepIsRefusedWithItsLine) {
    testsupport::LoadedModule built;
    struct Case {
        const char* label;
        size_t depth;
    };
    for (const Case& c :
         {Case{"one level too deep", standin::kMaxKeyDepth + 1}, Case{"200,000 levels", 200000}}) {
        SCOPED_TRACE(c.label);
        const std::string original = DeepKey(c.depth);
        WriteFile(sandbox_.file(), original);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{built.path()}, std::vector<std::string>{"--unregister"}}) {
            const CommandRun run = Command(arguments);
            EXPECT_EQ(run.code, registration::kIncomplete);
            EXPECT_NE(run.err.find(sandbox_.file() + ":3: the key path is " +
                                   std::to_string(c.depth) + " keys deep; at most 512"),
                      std::string::npos)
                << run.err.substr(0, 400);
            EXPECT_EQ(ReadFile(sandbox_.file()), original);
        }
        EXPECT_FALSE(testsupport::KeyExists("k"));
    }
}

}  // namespace
