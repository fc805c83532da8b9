// Where a text stops being UTF-8, found a part at a time: runs of bytes below
// 0x80 are passed eight at a time, and only the sequences of higher bytes
// are looked at one by one. The sequences are judged as the JSON parser's
// own check of strings judges them (RFC 3629: no overlong forms, no
// surrogate halves, nothing above U+10FFFF), so that a text the parser
// would refuse is stopped at the same byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// The length of the UTF-8 sequence that starts at `at` (a byte of 0x80 or
// more): 0 when it is not one, -1 when `to` comes before its last byte and
// the bytes up to there may still begin one.
inline int Utf8SequenceLength(const char* at, const char* to) {
    const auto byte = [at](int i) { return static_cast<unsigned char>(at[i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // shorter forms would do
        if (lead == 0xED) high = 0x9F;  // surrogate halves
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (at + i >= to) return -1;
        if (byte(i) < (i == 1 ? low : 0x80) || byte(i) > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Where the UTF-8 in [from, to) ends: `to` when all of it is, else the start
// of the first sequence that is not, with *bad set. A sequence that `to`
// cuts short is one that is not when the text ends there (last); otherwise
// its start is returned with *bad clear, and its bytes go on with the next
// part.
inline const char* Utf8End(const char* from, const char* to, bool last, bool* bad) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    const char* at = from;
    while (at < to) {
        if (to - at >= 8) {
            uint64_t eight = 0;
            std::memcpy(&eight, at, 8);
            if ((eight & kHighBits) == 0) {
                at += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(*at) < 0x80) {
            ++at;
            continue;
        }
        const int length = Utf8SequenceLength(at, to);
        if (length > 0) {
            at += length;
            continue;
        }
        *bad = length == 0 || last;
        return at;
    }
    *bad = false;
    return to;
}

}  // namespace host
