/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged on each platform, and
 * places a name inside the running test's scratch folder.
 */
#include "tests/support/scratch_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"

namespace testsupport {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing or empty file inserts nothing, which sets failbit on `text`; str() then answers ""
    // in both cases.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string Scratch(const std::string& name) {
    return (std::filesystem::path(ScratchFolder()) / name).string();
}

}  // namespace testsupport
