#include "tools/host/report/html/repeat_folding.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/host/config/reader/utf8_check.h"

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

// Whether markup is ASCII without a carriage return, tested eight bytes at
// a time: a page's markup nearly always is, and then a byte is a UTF-16 unit.
bool PlainAscii(std::string_view markup) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kReturns = kOnes * static_cast<unsigned char>('\r');
    size_t i = 0;
    for (; i + 8 <= markup.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, markup.data() + i, sizeof word);
        const uint64_t returns = word ^ kReturns;  // a zero byte where '\r' was
        if (((word | ((returns - kOnes) & ~returns)) & kHighBits) != 0) return false;
    }
    for (; i < markup.size(); ++i) {
        const auto byte = static_cast<unsigned char>(markup[i]);
        if (byte >= 0x80 || byte == '\r') return false;
    }
    return true;
}

// Into *offsets, per byte offset of markup (and one past its end), the
// UTF-16 units before it; false when markup is not valid UTF-8 (as the
// configuration reader judges it: the browser would show U+FFFD for each
// byte of a sequence that is not) or holds a carriage return.
bool Utf16Offsets(std::string_view markup, std::vector<uint32_t>* offsets) {
    offsets->resize(markup.size() + 1);
    uint32_t* const at = offsets->data();
    const char* const end = markup.data() + markup.size();
    uint32_t units = 0;
    size_t i = 0;
    while (i < markup.size()) {
        const auto lead = static_cast<unsigned char>(markup[i]);
        if (lead == '\r') return false;
        int length = 1;
        if (lead >= 0x80) {
            length = Utf8SequenceLength(markup.data() + i, end);
            if (length <= 0) return false;
        }
        for (int k = 0; k < length; ++k) at[i + static_cast<size_t>(k)] = units;
        units += length == 4 ? 2 : 1;  // past U+FFFF: a surrogate pair
        i += static_cast<size_t>(length);
    }
    at[markup.size()] = units;
    return true;
}

// How many bytes from a and b on are equal, at most limit; eight at a time.
size_t MatchLength(const char* a, const char* b, size_t limit) {
    size_t length = 0;
    while (length + 8 <= limit) {
        uint64_t left = 0;
        uint64_t right = 0;
        std::memcpy(&left, a + length, sizeof left);
        std::memcpy(&right, b + length, sizeof right);
        const uint64_t differ = left ^ right;
        if (differ != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return length + static_cast<size_t>(std::countr_zero(differ)) / 8;
            } else {
                return length + static_cast<size_t>(std::countl_zero(differ)) / 8;
            }
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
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

void RepeatFolder::Append(std::string* out, std::string_view markup) {
    if (markup.size() < kShortestRepeat + kHashedBytes ||
        markup.find("&~") != std::string_view::npos) {
        out->append(markup);
        return;
    }
    const bool ascii = PlainAscii(markup);
    if (!ascii && !Utf16Offsets(markup, &units_)) {
        out->append(markup);
        return;
    }
    const auto unitsAt = [&](size_t at) { return ascii ? static_cast<uint32_t>(at) : units_[at]; };
    // Entries of earlier markups must stand for no place: above base_ are
    // this markup's. Far enough on, the table starts again from nothing.
    if (seen_.empty() || markup.size() + 1 > UINT32_MAX - size_t{base_}) {
        seen_.assign(size_t{1} << kHashBits, 0);
        base_ = 0;
    }
    const uint32_t base = base_;
    base_ += static_cast<uint32_t>(markup.size() + 1);
    const size_t last = markup.size() - kHashedBytes;
    size_t literal = 0;  // start of the bytes not yet written
    size_t i = 0;
    while (i <= last) {
        if (!StartsCharacter(markup, i)) {
            ++i;
            continue;
        }
        const uint32_t hash = HashAt(markup, i);
        const uint32_t candidate = seen_[hash] > base ? seen_[hash] - base : 0;
        seen_[hash] = static_cast<uint32_t>(i + 1) + base;
        size_t length = 0;
        if (candidate != 0) {
            const size_t from = candidate - 1;
            length = MatchLength(markup.data() + from, markup.data() + i, markup.size() - i);
            // Whole characters only.
            while (length > 0 && !StartsCharacter(markup, i + length)) --length;
        }
        if (length < kShortestRepeat) {
            ++i;
            continue;
        }
        out->append(markup.substr(literal, i - literal));
        *out += "&~";
        AppendBase36(out, unitsAt(i) - unitsAt(candidate - 1));
        *out += '.';
        AppendBase36(out, unitsAt(i + length) - unitsAt(i));
        *out += ';';
        for (size_t k = i + kRememberEvery; k + kRememberEvery < i + length && k <= last;
             k += kRememberEvery) {
            if (StartsCharacter(markup, k)) {
                seen_[HashAt(markup, k)] = static_cast<uint32_t>(k + 1) + base;
            }
        }
        i += length;
        literal = i;
    }
    out->append(markup.substr(literal));
}

}  // namespace host
