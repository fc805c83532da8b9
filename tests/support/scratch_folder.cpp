#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace testsupport {

namespace {

// The folder of the test that runs now; empty until the test asks for it.
std::string& CurrentFolder() {
    static std::string folder;
    return folder;
}

// A short name for the folder of `test`: the test's name helps whoever finds
// a folder that a crashed test left; the random tail makes it unique.
std::string FolderName(const ::testing::TestInfo* test, uint32_t tail) {
    std::string name = test == nullptr ? std::string("program")
                                       : std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    }
    // Long parameterised names would make paths too long for Windows.
    if (name.size() > 48) name.resize(48);
    char hex[16];
    std::snprintf(hex, sizeof hex, "-%08x", static_cast<unsigned>(tail));
    return "nx640-" + name + hex;
}

// A folder that cannot be removed fails the test: most often the test or the
// code under test still holds one of its files open, which on Windows also
// keeps that file from being replaced or removed.
void RemoveCurrentFolder() {
    std::string& folder = CurrentFolder();
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) ADD_FAILURE() << "scratch folder " << folder << " not removed: " << error.message();
    folder.clear();
}

class RemoveScratchFolder : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveCurrentFolder(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveCurrentFolder(); }
};

}  // namespace

std::string ScratchFolder() {
    std::string& folder = CurrentFolder();
    if (!folder.empty()) return folder;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Seeded from the clock too: some C++ runtimes' random_device repeats.
    std::mt19937 random(
        std::random_device{}() ^
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path root = ::testing::TempDir();
    // create_directory makes the folder only when nothing has that name, so a
    // name that another run took is never shared, only drawn again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = root / FolderName(test, random());
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            folder = candidate.string();
            return folder;
        }
    }
    ADD_FAILURE() << "no scratch folder could be made in " << root.string();
    return root.string();
}

void RemoveScratchFoldersAfterEachTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveScratchFolder);
}

}  // namespace testsupport
