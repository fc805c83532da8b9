// The values of a configuration file as its reader hands them over, and the
// checks of single values: integers in a range, 16-bit words, hex byte
// strings. A check that fails says what was expected and what came instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/unittree/unit_tree.h"

namespace host {

using unittree::Bytes;

// One value: a scalar, or only the kind of a container.
struct ReadValue {
    enum class Type { kNull, kBoolean, kSigned, kUnsigned, kFloat, kString, kObject, kArray };
    Type type = Type::kNull;
    bool boolean = false;
    int64_t sign = 0;       // kSigned: a negative integer
    uint64_t unsign = 0;    // kUnsigned: a non-negative integer
    double real = 0;        // kFloat
    std::string_view text;  // kString; valid while the reader is at the value

    bool IsString() const { return type == Type::kString; }
    bool IsInteger() const { return type == Type::kSigned || type == Type::kUnsigned; }
};

// How a value looks, for "got ..." in messages.
std::string Got(const ReadValue& value);
// The value as JSON writes it.
std::string Dumped(const ReadValue& value);

// An integer in [low, high]; what names the expected value.
std::optional<int64_t> CheckInteger(const ReadValue& value, int64_t low, int64_t high,
                                    const std::string& what, std::string* error);
// A 16-bit word: a number, or a string "0x" and one to four hex digits.
std::optional<uint16_t> CheckWord(const ReadValue& value, std::string* error);
// A hex byte string: pairs of hex digits, blanks allowed between bytes; at
// most `most` bytes, limit saying so.
std::optional<Bytes> CheckHex(const ReadValue& value, size_t most, const std::string& limit,
                              std::string* error);

}  // namespace host
