// The two hex formats in which the tools show what the plug-in and the host
// exchange: bytes as "0a ff 03" and words as "0x0003". Written by hand rather
// than with snprintf: reports, saved files and call logs print every byte and
// status word this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unittree {

// Two lower-case digits a byte, one space between bytes; nothing for none.
void AppendHexBytes(std::string* text, const uint8_t* bytes, size_t count);
// The same written at out, which has room for HexBytesSize(count) bytes, for
// a writer that makes room for many pieces at once; returns their end.
char* WriteHexBytes(char* out, const uint8_t* bytes, size_t count);
constexpr size_t HexBytesSize(size_t count) { return count == 0 ? 0 : 3 * count - 1; }
std::string HexBytes(const uint8_t* bytes, size_t count);
std::string HexBytes(const std::vector<uint8_t>& bytes);

// "0x" and the value in lower-case hex with at least `digits` digits, as
// "0x%0*x" prints it.
void AppendHexWord(std::string* text, uint32_t value, int digits);
std::string HexWord(uint32_t value, int digits);

}  // namespace unittree
