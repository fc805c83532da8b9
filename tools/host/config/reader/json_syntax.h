// What is wrong with text that is not JSON, in the words of one JSON parser:
// where it stopped and its complaint. The fast reader of configurations only
// knows that the text is malformed; this second, slower look, taken only
// then, gives the message. It is taken from where the reader stood, since a
// text is read only once: an opening sets the parser in the same place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

struct JsonProblem {
    size_t offset = 0;  // of the offending byte, in the text after the opening
    // The whole complaint: "malformed JSON: " and the parser's words, or
    // "number out of range: " and the number.
    std::string what;
};

// The problem of text read after opening (JSON that leaves the parser where
// the text goes on), or none when there is none in it. Unless the text is
// the end of the input, a problem at its end, where the input goes on, is
// none.
std::optional<JsonProblem> FindJsonProblem(const std::string& opening, const std::string& text,
                                           bool atEnd);

}  // namespace host
