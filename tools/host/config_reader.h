// The reader of configuration files: one pass over the text, front to back,
// straight into the configuration model, checking every value as it comes.
// It keeps no document and no text; for an error it keeps the byte offset
// where the value starts and the path, and the caller turns the offsets into
// lines and columns at the end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/config_model.h"
#include "tools/host/text_places.h"

namespace host {

// Deeper than this, a file is refused: the format nests eight levels.
constexpr size_t kDepthLimit = 100;

struct ReadError {
    PlaceWanted place;
    std::string path;
    std::string what;
    // A message that quotes another place: what, "line L, column C" of
    // quoted, then quotedSuffix.
    std::optional<PlaceWanted> quoted;
    std::string quotedSuffix;
};

struct ReadOutcome {
    Config config;
    std::vector<ReadError> errors;
    // The text is not JSON (or has what the model cannot hold): the caller
    // asks the JSON parser what is wrong; errors is then empty.
    bool malformed = false;
    // What rapidjson said of malformed text, should the JSON parser that
    // names problems take the text (a number with an exponent above 308 that
    // is still finite, such as 0e400).
    size_t malformedAt = 0;
    std::string malformedPath = "$";
    std::string malformedWhat;
    // A read of the file failed.
    bool unreadable = false;
    // With a module reader: every unit's name, in the order the units start
    // in the file (depth first), since the modules handed over may keep none.
    std::vector<std::string> unitNames;
};

// Called with every module as soon as it is read, and its index among the
// modules; it may take all of the module's values, which the reader does not
// look at again (it keeps the units' names itself).
using ModuleReader = std::function<void(UnitConfig& module, size_t index)>;

// Reads a configuration from the text.
ReadOutcome ReadConfigText(const char* text, size_t size);
// From a file, read from where it stands to its end in parts; offsets count
// from where it stood plus base.
ReadOutcome ReadConfigFile(std::FILE* file, size_t base, const ModuleReader& onModule = {});

}  // namespace host
