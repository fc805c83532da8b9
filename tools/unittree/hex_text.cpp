/*
 * Writes bytes and words as hex text straight into a string grown once to its final size; the
 * forms that return a string wrap the appending ones.
 */
#include "tools/unittree/hex_text.h"

namespace unittree {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

void AppendHexBytes(std::string* text, const uint8_t* bytes, size_t count) {
    // Three bytes need 3 * 3 - 1 = 8 characters. WriteHexBytes fills exactly that many, so
    // HexBytesSize must change together with it.
    const size_t start = text->size();
    text->resize(start + HexBytesSize(count));
    WriteHexBytes(text->data() + start, bytes, count);
}

char* WriteHexBytes(char* out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) *out++ = ' ';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    AppendHexBytes(&text, bytes, count);
    return text;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    return HexBytes(bytes.data(), bytes.size());
}

void AppendHexWord(std::string* text, uint32_t value, int digits) {
    // Zero still gets one digit. The count stops at 8 because shifting a 32-bit value by 32 is
    // undefined.
    int length = 1;
    while (length < 8 && (value >> (4 * length)) != 0) ++length;
    if (digits > length) length = digits;
    const size_t start = text->size();
    text->resize(start + static_cast<size_t>(length) + 2, '0');
    char* out = text->data() + start;
    out[1] = 'x';
    // Digits past the eighth are leading zeros.
    for (int i = 0; i < length && i < 8; ++i) {
        // The lowest digit goes last: for 0x1a with 4 digits, i = 0 puts 'a' at out[5].
        out[length + 1 - i] = kDigits[(value >> (4 * i)) & 0x0F];
    }
}

std::string HexWord(uint32_t value, int digits) {
    std::string text;
    AppendHexWord(&text, value, digits);
    return text;
}

}  // namespace unittree
