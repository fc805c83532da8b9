// JSON text parsed into a document that remembers where each value and each
// object key started, so that errors about the configuration can name the
// line, the column and the path of the value they are about.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

using Json = nlohmann::ordered_json;

// A place in a text: byte offset, and line and column from 1 (columns count
// bytes, tabs count one).
struct TextPlace {
    size_t offset = 0;
    size_t line = 1;
    size_t column = 1;
};
TextPlace PlaceOf(const std::string& text, size_t offset);

// Paths are written as "$", "$.modules[0].name", "$.faults[2][\"odd key\"]".
std::string MemberPath(const std::string& object, const std::string& key);
std::string ElementPath(const std::string& array, size_t index);

struct JsonProblem {
    size_t offset = 0;
    std::string path;
    std::string what;
};

struct LocatedJson {
    Json value;
    // Where each value starts, by path.
    std::map<std::string, size_t> valueOffsets;
    // Where the key of each object member starts, by the member's path.
    std::map<std::string, size_t> keyOffsets;
    // Keys given twice in one object (the document keeps the first).
    std::vector<JsonProblem> duplicateKeys;

    size_t OffsetOf(const std::string& path) const;
    size_t KeyOffsetOf(const std::string& path) const;
};

// Parses strict JSON (no comments). On malformed text, returns the problem:
// where the parser stopped, the path it was in and the parser's complaint.
std::optional<JsonProblem> ParseLocated(const std::string& text, LocatedJson* out);

}  // namespace host
