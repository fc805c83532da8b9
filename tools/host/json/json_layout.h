// Pieces of the layout that printing a value with an indent of two gives,
// for writing a large document a part at a time with the same bytes as
// printing it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/host/json/json_value.h"

namespace host {

// value printed with an indent of two, every line after the first indented
// by depth spaces more: how it prints as a part of a document depth deep.
void WriteIndented(std::ostream& out, const Json& value, size_t depth);
// The same appended to text.
void AppendIndented(std::string* text, const Json& value, size_t depth);

// Whether the serializer prints the string as it is, between quotes: no byte
// it escapes and none it has to decode as UTF-8.
bool PrintsVerbatim(std::string_view value);
// A string and an integer as the serializer prints them.
void AppendJsonString(std::string* text, std::string_view value);
void AppendJsonNumber(std::string* text, uint64_t value);
void AppendJsonNumber(std::string* text, int64_t value);

// What an object prints between its braces and their line ends: its
// members, as they print when they stand in an object at the top level.
void WriteMembers(std::ostream& out, const Json& object);

}  // namespace host
