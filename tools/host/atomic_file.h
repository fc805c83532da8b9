// Replaces a file whole or not at all.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace host {

// Writes content to a new file beside path and renames it over path, so that
// path holds either its old content or all of the new. False with *error
// when anything fails; path is then as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error);
// The same with the content written by write, a part at a time.
bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error);

}  // namespace host
