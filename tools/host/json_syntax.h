// What is wrong with text that is not JSON, in the words of one JSON parser:
// where it stopped, the path of the value it was in and its complaint. The
// fast reader of configurations only knows that the text is malformed; this
// second, slower look, taken only then, gives the message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace host {

struct JsonProblem {
    size_t offset = 0;  // of the offending byte
    std::string path;
    // The whole complaint: "malformed JSON: " and the parser's words, or
    // "number out of range: " and the number.
    std::string what;
};

// The problem of the text, or none when it is JSON (or nests deeper than
// depthLimit before its first problem).
std::optional<JsonProblem> FindJsonProblem(const std::string& text, size_t depthLimit);
// The same for the rest of file, read from where it stands.
std::optional<JsonProblem> FindJsonProblem(std::FILE* file, size_t depthLimit);

}  // namespace host
