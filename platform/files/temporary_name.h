// The names of a writer's temporary files, on both systems: ".NAME.nx640-"
// and six random letters or digits, beside the file NAME that it replaces.
// The fixed part tells them from any user's file ("save.json.tmp-1" is a
// user's); the random part makes them unguessable, so that nobody can make
// one in advance and have the writer take it.
#pragma once

#include <string>

namespace platform {

// ".NAME.nx640-", what every temporary file of NAME begins with.
std::string TemporaryNamePrefix(const std::string& name);

// A fresh temporary file name for NAME, with a new random part.
std::string NewTemporaryName(const std::string& name);

// The name, as an error message shows it before it is made:
// ".NAME.nx640-XXXXXX".
std::string TemporaryNamePattern(const std::string& name);

// Whether candidate has exactly the form of a temporary file name of NAME.
bool IsTemporaryNameOf(const std::string& candidate, const std::string& name);

}  // namespace platform
