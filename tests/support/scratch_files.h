// Whole-file reads and writes for tests, and scratch file names of the
// running test's own.
#pragma once

#include <string>

namespace testsupport {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);

// The path of `name` in the running test's scratch folder, which is removed
// with the file when the test ends (scratch_folder.h).
std::string Scratch(const std::string& name);

}  // namespace testsupport
