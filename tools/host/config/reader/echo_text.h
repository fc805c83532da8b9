// Text from the user's file, made fit to be echoed in a one-line message on a
// terminal: control characters, invisible spaces and bytes that are not UTF-8
// are written as escapes, and long values are shortened at a character
// boundary, so that a message is one line of valid UTF-8 of a sensible length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// How many characters an echoed value keeps before it is shortened.
constexpr size_t kEchoedCharacters = 40;

// text with every control character (C0, DEL, C1), every invisible or
// non-breaking space and every byte that does not belong to a valid UTF-8
// sequence written as an escape (\n, \t, \u00a0, \xff); the rest as it is.
std::string Printable(std::string_view text);
// The same, appended to *out.
void AppendPrintable(std::string* out, std::string_view text);

// text cut to its first `most` characters (UTF-8 sequences count as one), with
// "..." appended when anything was cut.
std::string Shortened(std::string_view text, size_t most);

// text cut in the middle when it is longer than `most` characters: its first
// and last characters stay, "..." stands for the rest.
std::string ShortenedInTheMiddle(std::string_view text, size_t most);

// A JSON path ("$.modules[0][\"odd key\"]") with every quoted key longer than
// `most` characters shortened; an escape counts as one character and is
// never cut.
std::string ShortenedKeys(std::string_view path, size_t most = kEchoedCharacters);

// text as a JSON string (in double quotes, escaped), shortened to `most`
// characters: `"abc..."`.
std::string Quoted(std::string_view text, size_t most = kEchoedCharacters);

// The character (a whole UTF-8 sequence when valid, else the one byte) that
// starts at offset `at` of text, quoted.
std::string QuotedCharacterAt(std::string_view text, size_t at);

}  // namespace host
