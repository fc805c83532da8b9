/*
 * Checks single values of a configuration and words the errors for them. Each check returns the
 * converted value, or an empty optional with the reason in error, which is left alone on success.
 * The messages describe what came through Got, which falls back on Dumped for values that read
 * well as plain JSON. CheckWord sends numbers through CheckInteger and reads hex strings itself.
 */
#include "tools/host/config/config_values.h"

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/json/json_value.h"

namespace host {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A ReadValue holds only the kind of a container, so objects and arrays print as empty ones
// whatever they contain.
std::string Dumped(const ReadValue& value) {
    switch (value.type) {
        case ReadValue::Type::kNull:
            return "null";
        case ReadValue::Type::kBoolean:
            return value.boolean ? "true" : "false";
        case ReadValue::Type::kSigned:
            return std::to_string(value.sign);
        case ReadValue::Type::kUnsigned:
            return std::to_string(value.unsign);
        case ReadValue::Type::kFloat:
            return Json(value.real).dump();
        case ReadValue::Type::kString:
            return Json(std::string(value.text)).dump();
        case ReadValue::Type::kObject:
            return "{}";
        case ReadValue::Type::kArray:
            break;
    }
    return "[]";
}

std::string Got(const ReadValue& value) {
    switch (value.type) {
        case ReadValue::Type::kString:
            return "the string " + Quoted(value.text);
        case ReadValue::Type::kObject:
            return "an object";
        case ReadValue::Type::kArray:
            return "an array";
        case ReadValue::Type::kFloat:
            return "the number " + Dumped(value);
        default:
            return Dumped(value);
    }
}

std::optional<int64_t> CheckInteger(const ReadValue& value, int64_t low, int64_t high,
                                    const std::string& what, std::string* error) {
    // Goes by type alone: a float is refused even when it is whole, as 3.0.
    if (!value.IsInteger()) {
        *error = "expected " + what + ", got " + Got(value);
        return std::nullopt;
    }
    // Non-negative numbers come as unsigned, and may not fit an int64_t.
    bool inRange = false;
    // Compared as unsigned: 18446744073709551615 cast to int64_t first would become -1 and could
    // pass a negative low. With low at 0 or below there is no lower limit to test; high must not
    // be negative here.
    if (value.type == ReadValue::Type::kUnsigned) {
        inRange = value.unsign <= static_cast<uint64_t>(high) &&
                  (low <= 0 || value.unsign >= static_cast<uint64_t>(low));
    } else {
        inRange = value.sign >= low && value.sign <= high;
    }
    if (!inRange) {
        *error = "value " + Dumped(value) + " is out of range: expected " + what;
        return std::nullopt;
    }
    return value.type == ReadValue::Type::kUnsigned ? static_cast<int64_t>(value.unsign)
                                                    : value.sign;
}

std::optional<uint16_t> CheckWord(const ReadValue& value, std::string* error) {
    static const std::string kWhat =
        "a 16-bit word 0..65535, as a number or a string such as \"0x0008\"";
    if (value.IsString()) {
        const std::string_view text = value.text;
        uint32_t word = 0;
        // The length allows one to four digits, so word cannot outgrow 16 bits: 0x1F gives 1, then
        // 1 * 16 + 15 = 31.
        bool good = text.size() > 2 && text.size() <= 6 && text[0] == '0' &&
                    (text[1] == 'x' || text[1] == 'X');
        for (size_t i = 2; good && i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            good = digit >= 0;
            word = word * 16 + static_cast<uint32_t>(digit);
        }
        if (!good) {
            *error = "expected " + kWhat + ", got " + Got(value);
            return std::nullopt;
        }
        return static_cast<uint16_t>(word);
    }
    const std::optional<int64_t> number = CheckInteger(value, 0, 0xFFFF, kWhat, error);
    if (!number) return std::nullopt;
    return static_cast<uint16_t>(*number);
}

std::optional<Bytes> CheckHex(const ReadValue& value, size_t most, const std::string& limit,
                              std::string* error) {
    if (!value.IsString()) {
        *error = "expected a hex byte string such as \"0a ff 10\", got " + Got(value);
        return std::nullopt;
    }
    const std::string_view text = value.text;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    size_t group = 0;  // digits in the current run
    // Runs one step past the end, where c is a blank, so that the last run of digits gets the same
    // odd-length test as the others.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == '\t') {
            // Digits pair up within a run, and blanks between bytes are optional: 0aff 10 and 0a
            // ff 10 read alike, while 0 a fails at the blank.
            if (group % 2 != 0) {
                *error =
                    "odd number of hex digits in " + Got(value) + ": every byte takes two digits";
                return std::nullopt;
            }
            group = 0;
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            *error = "expected a hex byte string such as \"0a ff 10\", got " + Got(value) + " (" +
                     QuotedCharacterAt(text, i) + " is not a hex digit)";
            return std::nullopt;
        }
        // The first digit of a pair opens a byte as its high half, the second fills in the low
        // half: a, then f gives 0xa0, then 0xaf.
        if (group % 2 == 0) {
            bytes.push_back(static_cast<uint8_t>(digit << 4));
        } else {
            bytes.back() = static_cast<uint8_t>(bytes.back() | digit);
        }
        ++group;
    }
    // Counted only after the whole text is read, so a bad digit is reported before the length.
    // Text without digits gives an empty result, not a failure.
    if (bytes.size() > most) {
        *error = std::to_string(bytes.size()) + " bytes are too many: " + limit;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace host
