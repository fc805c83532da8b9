// Registry files found by fuzzing the stand-in registry and the registration
// routines (fuzz/registry_fuzzer.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_key.h"
#include "server/stddll.h"
#include "tests/support/registry_sandbox.h"

namespace {

constexpr char kClassKey[] = "CLSID\\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class FuzzRegressionRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = SetDiagnosticSink({&Count, this}); }
    void TearDown() override { SetDiagnosticSink(previous_); }

    static void Count(const AssertionDiagnostic&, void* context) {
        ++static_cast<FuzzRegressionRegistryTest*>(context)->diagnostics_;
    }

    testsupport::RegistrySandbox sandbox_;
    DiagnosticSink previous_{};
    int diagnostics_ = 0;
};

// A name that no registry function can pass (a zero byte or a line break in
// it) makes the file damaged: it is refused as a whole and left as it is.
// Read as a key, such a name was enumerated, cut at its zero byte, not found,
// and the removal of the class key above it ended "not found" with no
// diagnostic while the class key stayed.
TEST_F(FuzzRegressionRegistryTest, ANameNoFunctionCanPassMakesTheFileDamaged) {
    struct Case {
        const char* label;
        std::string name;
        bool valueName;
    };
    for (const Case& c : {
             Case{"a key name with a zero byte", std::string("Inproc\0Server32", 15), false},
             Case{"a key name with a carriage return", "Inproc\rServer32", false},
             Case{"a value name with a zero byte", std::string("Threading\0Model", 15), true},
         }) {
        SCOPED_TRACE(c.label);
        const std::string content =
            std::string("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\") + kClassKey + "]\n@=\"PhNX640RK\"\n\n" +
            (c.valueName ? "[HKEY_CLASSES_ROOT\\" + std::string(kClassKey) + "]\n\"" + c.name +
                               "\"=\"Both\"\n"
                         : "[HKEY_CLASSES_ROOT\\" + std::string(kClassKey) + "\\" + c.name + "]\n");
        WriteFile(sandbox_.file(), content);
        diagnostics_ = 0;

        RegistryKey key;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, key.Receive()),
                  ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(UnregisterComponent(), S_OK);
        // Each of the three removals reports that it could not read the file.
        EXPECT_EQ(diagnostics_, 3);
        EXPECT_EQ(ReadFile(sandbox_.file()), content);
    }
}

// A file whose last line is a carriage return alone, or ends in one, without
// a line feed: the reader takes the carriage return as the line's end.
// Registering appended its keys after a second line end, so that a line held
// a stray carriage return and the file could no longer be read.
TEST_F(FuzzRegressionRegistryTest, ALastLineEndedByACarriageReturnAloneStaysReadable) {
    struct Case {
        const char* label;
        std::string content;
    };
    for (const Case& c : {
             Case{"a carriage return alone", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n\r"},
             Case{"after a value", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\"\r"},
         }) {
        SCOPED_TRACE(c.label);
        WriteFile(sandbox_.file(), c.content);
        diagnostics_ = 0;
        EXPECT_EQ(RegisterComponent(), S_OK);
        RegistryKey key;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, key.Receive()),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(sandbox_.file()).compare(0, c.content.size(), c.content), 0);
        EXPECT_EQ(diagnostics_, 0);
    }
}

}  // namespace
