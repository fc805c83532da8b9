// The reader of configuration files: one pass over the text, front to back,
// straight into the configuration model, checking every value as it comes.
// It keeps no document and no text, and reads nothing twice: for an error it
// keeps the path and the line and column where the value starts, counted
// while reading.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/name_list.h"
#include "tools/host/config/reader/text_places.h"

namespace host {

// Deeper than this, a file is refused: the format nests eight levels.
constexpr size_t kDepthLimit = 100;

struct ReadError {
    TextPlace place;
    std::string path;
    std::string what;
    // A message that quotes another place: what, "line L, column C" of
    // quoted, then quotedSuffix.
    std::optional<TextPlace> quoted;
    std::string quotedSuffix;
};

struct ReadOutcome {
    Config config;
    std::vector<ReadError> errors;
    // The text is not JSON (or has what the model cannot hold); errors then
    // holds that one problem.
    bool malformed = false;
    // A read of the file failed.
    bool unreadable = false;
    // With a module reader: every unit's name, in the order the units start
    // in the file (depth first), since the modules handed over may keep none.
    NameList unitNames;
};

// Called with every module as soon as it is read, and its index among the
// modules; it may take all of the module's values, which the reader does not
// look at again (it keeps the units' names itself).
using ModuleReader = std::function<void(UnitConfig& module, size_t index)>;

// Reads a configuration from the text.
ReadOutcome ReadConfigText(const char* text, size_t size);
// From a file (a pipe as well), read once from where it stands to its end in
// parts of `part` bytes (at least 3); offsets count from where it stood.
ReadOutcome ReadConfigFile(std::FILE* file, const ModuleReader& onModule = {},
                           size_t part = size_t{64} * 1024);
// The same from a C++ stream.
ReadOutcome ReadConfigStream(std::istream& stream, const ModuleReader& onModule = {},
                             size_t part = size_t{64} * 1024);

}  // namespace host
