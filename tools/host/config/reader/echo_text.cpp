/*
 * Makes text fit for messages by walking it one UTF-8 character at a time. CharacterAt does the
 * decoding, and the functions that cut text advance by the length it reports, so a valid sequence
 * is not split. AppendPrintable copies what can be shown and hands the rest to Escape. Quoted
 * chains the steps in a fixed order: shorten, escape quotes and backslashes, then make printable.
 */
#include "tools/host/config/reader/echo_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace host {

namespace {

struct Character {
    uint32_t codePoint = 0;
    size_t length = 1;
    bool valid = false;  // false: a byte outside any valid UTF-8 sequence
};

// The character at text[at]: a whole, well-formed UTF-8 sequence (no overlong
// forms, no surrogates, nothing above U+10FFFF), or else one stray byte.
Character CharacterAt(std::string_view text, size_t at) {
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    Character c;
    // Set before any check, so the early returns below give the byte itself with length 1 and
    // valid false. The caller then moves on by one byte: a three-byte sequence cut after two bytes
    // comes out as two stray bytes.
    c.codePoint = lead;
    if (lead < 0x80) {
        c.valid = true;
        return c;
    }
    size_t length = 0;
    uint32_t lowest = 0;
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so neither
    // is accepted as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return c;
    }
    if (at + length > text.size()) return c;
    // Keeps the payload bits of the lead byte: five, four or three for lengths 2, 3 and 4. For C3
    // A9 that is 3, and the loop makes it 3 * 64 + 0x29 = 0xE9.
    uint32_t codePoint = lead & (0xFFu >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return c;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below 0x800; ED A0 80
    // to the surrogate 0xD800; F4 90 80 80 to 0x110000.
    if (codePoint < lowest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return c;
    }
    c.codePoint = codePoint;
    c.length = length;
    c.valid = true;
    return c;
}

// Characters that print as nothing, or as a space that is not one.
bool IsInvisible(uint32_t c) {
    // The gap from U+2010 to U+2027 is left out because it holds visible dashes, quotes and dots.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x034F ||
           c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8);
}

std::string Escape(const Character& c) {
    char text[16];
    if (!c.valid) {
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(c.codePoint));
        return text;
    }
    switch (c.codePoint) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    std::snprintf(text, sizeof text, c.codePoint > 0xFFFF ? "\\U%08x" : "\\u%04x",
                  static_cast<unsigned>(c.codePoint));
    return text;
}

// Where each of the first `most` characters of text starts, and the end.
std::vector<size_t> Starts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += CharacterAt(text, at).length) starts.push_back(at);
    // With the end added, n characters give n + 1 entries, so the entry at n is valid too: "aé"
    // gives 0, 1, 3.
    starts.push_back(text.size());
    return starts;
}

}  // namespace

// A backslash in the text passes through as it is; Quoted doubles it before calling Printable.
void AppendPrintable(std::string* out, std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        // Printable ASCII, most of any text, a run at a time.
        size_t plain = at;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
        out->append(text.substr(at, plain - at));
        at = plain;
        if (at == text.size()) break;
        const Character c = CharacterAt(text, at);
        if (c.valid && !IsInvisible(c.codePoint)) {
            out->append(text.substr(at, c.length));
        } else {
            *out += Escape(c);
        }
        at += c.length;
    }
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendPrintable(&out, text);
    return out;
}

std::string Shortened(std::string_view text, size_t most) {
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < most; ++count) {
        at += CharacterAt(text, at).length;
    }
    // Text of exactly `most` characters ends here unchanged; the dots come on top of `most`, so
    // "abcd" cut to 3 is "abc...".
    if (at >= text.size()) return std::string(text);
    return std::string(text.substr(0, at)) + "...";
}

std::string ShortenedInTheMiddle(std::string_view text, size_t most) {
    // There are never more characters than bytes, so short text needs no decoding.
    if (text.size() <= most) return std::string(text);
    const std::vector<size_t> starts = Starts(text);
    const size_t characters = starts.size() - 1;
    if (characters <= most) return std::string(text);
    // About two thirds stay in front: 40 splits into 27 and 13. The two add up to `most`, which is
    // less than the character count here, so head and tail cannot overlap.
    const size_t head = most - most / 3;
    const size_t tail = most / 3;
    return std::string(text.substr(0, starts[head])) + "..." +
           std::string(text.substr(starts[characters - tail]));
}

std::string ShortenedKeys(std::string_view path, size_t most) {
    std::string out;
    size_t at = 0;
    while (at < path.size()) {
        const bool quoted = path.compare(at, 2, "[\"") == 0;
        if (!quoted && path[at] != '.') {
            out += path[at++];
            continue;
        }
        // A key: ".name" (letters, digits, '_') or ["any text"].
        const size_t first = at + (quoted ? 2 : 1);
        out.append(path.substr(at, first - at));
        size_t end = first;
        size_t kept = first;  // where the shortened key ends
        size_t count = 0;
        while (end < path.size()) {
            const char c = path[end];
            size_t step = 1;
            if (quoted) {
                if (c == '"') break;
                step = c != '\\' ? CharacterAt(path, end).length
                       : end + 1 < path.size() && path[end + 1] == 'u' ? 6
                                                                       : 2;
            } else if (c == '.' || c == '[') {
                break;
            }
            // An escape broken off at the end of the path would otherwise step past it.
            end = std::min(end + step, path.size());
            // Counting goes on to the key's end while kept stops after `most`: with 3,
            // ".abcdef[0]" becomes ".abc...[0]".
            if (++count <= most) kept = end;
        }
        out.append(path.substr(first, kept - first));
        if (count > most) out += "...";
        // The closing quote and bracket, or the next '.' or '[', are left for the outer loop.
        at = end;
    }
    return out;
}

std::string Quoted(std::string_view text, size_t most) {
    std::string out = "\"";
    // Shortening comes first, so the added backslashes do not count and no pair is cut. Going byte
    // by byte is fine, since bytes of a longer sequence are 0x80 or above.
    for (const char c : Shortened(text, most)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    // Made printable last, or the backslash of an escape such as \n would be doubled too.
    return Printable(out) + "\"";
}

std::string QuotedCharacterAt(std::string_view text, size_t at) {
    if (at >= text.size()) return "\"\"";
    return Quoted(text.substr(at, CharacterAt(text, at).length), 1);
}

}  // namespace host
