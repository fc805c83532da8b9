#include "tools/host/report/html/repeat_folding.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

namespace {

// Matches shorter than this cost as much as the reference that replaces them.
constexpr size_t kShortestRepeat = 16;
// Bytes hashed to find an earlier occurrence.
constexpr size_t kHashedBytes = 8;
constexpr unsigned kHashBits = 15;
// Inside a repeat, every so many positions are remembered, so that a later
// repeat can start within it.
constexpr size_t kRememberEvery = 8;

// Per byte offset of markup (and one past its end), the UTF-16 units before
// it; empty when markup is not valid UTF-8 or holds a carriage return.
std::vector<uint32_t> Utf16Offsets(std::string_view markup) {
    std::vector<uint32_t> offsets(markup.size() + 1, 0);
    uint32_t units = 0;
    size_t i = 0;
    while (i < markup.size()) {
        const auto lead = static_cast<unsigned char>(markup[i]);
        size_t length = 1;
        uint32_t codeUnits = 1;
        if (lead == '\r') return {};
        if (lead >= 0x80) {
            uint32_t codePoint = 0;
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                codePoint = lead & 0x1Fu;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                codePoint = lead & 0x0Fu;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                codePoint = lead & 0x07u;
                codeUnits = 2;
            } else {
                return {};
            }
            if (i + length > markup.size()) return {};
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(markup[i + k]);
                if ((next & 0xC0u) != 0x80u) return {};
                codePoint = (codePoint << 6) | (next & 0x3Fu);
            }
            // Overlong forms, surrogates and code points past U+10FFFF are
            // not UTF-8: the browser would show U+FFFD for each byte.
            const bool overlong =
                (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
            if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
                return {};
            }
        }
        for (size_t k = 0; k < length; ++k) offsets[i + k] = units;
        units += codeUnits;
        i += length;
    }
    offsets[markup.size()] = units;
    return offsets;
}

bool StartsCharacter(std::string_view markup, size_t at) {
    return at >= markup.size() || (static_cast<unsigned char>(markup[at]) & 0xC0u) != 0x80u;
}

uint32_t HashAt(std::string_view markup, size_t at) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, markup.data() + at, kHashedBytes);
    return static_cast<uint32_t>((bytes * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

void AppendBase36(std::string* out, uint32_t number) {
    char digits[8];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
        number /= 36;
    } while (number != 0);
    while (n > 0) *out += digits[--n];
}

}  // namespace

void AppendRepeatsFolded(std::string* out, std::string_view markup) {
    const std::vector<uint32_t> units = markup.find("&~") == std::string_view::npos
                                            ? Utf16Offsets(markup)
                                            : std::vector<uint32_t>();
    if (units.empty() || markup.size() < kShortestRepeat + kHashedBytes) {
        out->append(markup);
        return;
    }
    // Last position (plus one; 0 is none) where each hash of kHashedBytes was.
    std::vector<uint32_t> seen(size_t{1} << kHashBits, 0);
    const size_t last = markup.size() - kHashedBytes;
    size_t literal = 0;  // start of the bytes not yet written
    size_t i = 0;
    while (i <= last) {
        if (!StartsCharacter(markup, i)) {
            ++i;
            continue;
        }
        const uint32_t hash = HashAt(markup, i);
        const size_t candidate = seen[hash];
        seen[hash] = static_cast<uint32_t>(i + 1);
        size_t length = 0;
        if (candidate != 0) {
            const size_t from = candidate - 1;
            while (i + length < markup.size() && markup[from + length] == markup[i + length]) {
                ++length;
            }
            // Whole characters only.
            while (length > 0 && !StartsCharacter(markup, i + length)) --length;
        }
        if (length < kShortestRepeat) {
            ++i;
            continue;
        }
        out->append(markup.substr(literal, i - literal));
        *out += "&~";
        AppendBase36(out, units[i] - units[candidate - 1]);
        *out += '.';
        AppendBase36(out, units[i + length] - units[i]);
        *out += ';';
        for (size_t k = i + kRememberEvery; k + kRememberEvery < i + length && k <= last;
             k += kRememberEvery) {
            if (StartsCharacter(markup, k)) seen[HashAt(markup, k)] = static_cast<uint32_t>(k + 1);
        }
        i += length;
        literal = i;
    }
    out->append(markup.substr(literal));
}

}  // namespace host
