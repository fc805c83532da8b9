// A first pass over a report that run --json wrote, read once from front to
// back without keeping it: whether it is JSON, its format version, and
// where each element of its top-level "modules" array lies, so that each
// module can then be parsed alone from its bytes when it is wanted.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/json/json_value.h"

namespace host::diff {

// Bytes [begin, end) of the text, offsets from its first byte.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
};

// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ReportIndex {
    // The first top-level "formatVersion" when the text gets that far as
    // JSON (an object or array there: an empty object).
    std::optional<Json> version;
    bool wellFormed = false;  // the whole text is one JSON value
    // The top-level "modules" is an array (the last "modules", as a parser
    // that keeps the last of a repeated key reads it), and its elements.
    bool modulesArray = false;
    std::vector<ByteRange> modules;
    // The last top-level "plugin".
    std::optional<ByteRange> plugin;
};

// The whole text of file, or of text in memory.
ReportIndex IndexReport(std::FILE* file);
ReportIndex IndexReport(const std::string& text);

// Whether the file's first top-level key is "formatVersion", as run --json
// writes it: a report, told apart from a configuration by its first bytes.
bool StartsAsReport(std::FILE* file);

}  // namespace host::diff
