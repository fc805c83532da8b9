#include "tools/host/json/json_text_writer.h"

#include <array>
#include <cstring>

#include "tools/host/json/json_layout.h"
#include "tools/unittree/hex_text.h"

namespace host {

namespace {

// The deepest indent that a line's start is copied with in one piece; a
// deeper line takes a second step for the rest of its spaces.
constexpr size_t kIndentInOnePiece = 126;

// ",\n" and spaces: the start of any line up to that indent, with its comma
// or (from the second byte) without.
constexpr std::array<char, 2 + kIndentInOnePiece> kLineStart = [] {
    std::array<char, 2 + kIndentInOnePiece> text{};
    text.fill(' ');
    text[0] = ',';
    text[1] = '\n';
    return text;
}();

// Room for count more bytes at the end of text, to be written at once.
char* Grow(std::string& text, size_t count) {
    const size_t start = text.size();
    text.resize(start + count);
    return text.data() + start;
}

void AppendLineStart(std::string& text, bool comma, size_t indent) {
    const char* const from = kLineStart.data() + (comma ? 0 : 1);
    const size_t breakLength = comma ? 2 : 1;
    if (indent <= kIndentInOnePiece) {
        text.append(from, breakLength + indent);
        return;
    }
    text.append(from, breakLength + kIndentInOnePiece);
    text.append(indent - kIndentInOnePiece, ' ');
}

}  // namespace

void JsonTextWriter::NewLine() {
    Open& open = open_.back();
    AppendLineStart(text_, !open.empty, depth_ + 2 * open_.size());
    open.empty = false;
}

void JsonTextWriter::BeforeValue() {
    if (!open_.empty() && !open_.back().object) NewLine();
}

void JsonTextWriter::Close(char bracket) {
    const bool empty = open_.back().empty;
    open_.pop_back();
    if (!empty) AppendLineStart(text_, false, depth_ + 2 * open_.size());
    text_ += bracket;
}

void JsonTextWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    open_.push_back({true, true});
}
void JsonTextWriter::EndObject() { Close('}'); }
void JsonTextWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    open_.push_back({false, true});
}
void JsonTextWriter::EndArray() { Close(']'); }

void JsonTextWriter::Key(JsonName key) { KeyLine(key.text(), true); }

void JsonTextWriter::AnyKey(std::string_view key) { KeyLine(key, PrintsVerbatim(key)); }

void JsonTextWriter::KeyLine(std::string_view key, bool verbatim) {
    const size_t indent = depth_ + 2 * open_.size();
    if (indent > kIndentInOnePiece || !verbatim) {
        NewLine();
        AppendJsonString(&text_, key);
        text_.append(": ", 2);
        return;
    }
    // The line's start, the quoted key and ": ", all in one piece of room:
    // most of the report's text is keys.
    Open& open = open_.back();
    const size_t breakLength = open.empty ? 1 : 2;
    const char* const lineStart = kLineStart.data() + (open.empty ? 1 : 0);
    open.empty = false;
    char* out = Grow(text_, breakLength + indent + key.size() + 4);
    std::memcpy(out, lineStart, breakLength + indent);
    out += breakLength + indent;
    *out++ = '"';
    std::memcpy(out, key.data(), key.size());
    out += key.size();
    out[0] = '"';
    out[1] = ':';
    out[2] = ' ';
}

void JsonTextWriter::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(&text_, text);
}

void JsonTextWriter::Hex(const uint8_t* bytes, size_t count) {
    BeforeValue();
    // The quotes and the digits in the room made for them at once.
    const size_t digits = unittree::HexBytesSize(count);
    char* const out = Grow(text_, digits + 2);
    out[0] = '"';
    unittree::WriteHexBytes(out + 1, bytes, count);
    out[digits + 1] = '"';
}

void JsonTextWriter::Unsigned(uint64_t value) {
    BeforeValue();
    AppendJsonNumber(&text_, value);
}

void JsonTextWriter::Signed(int64_t value) {
    BeforeValue();
    AppendJsonNumber(&text_, value);
}

void JsonTextWriter::Bool(bool value) {
    BeforeValue();
    if (value) {
        text_.append("true", 4);
    } else {
        text_.append("false", 5);
    }
}

void JsonTextWriter::Null() {
    BeforeValue();
    text_.append("null", 4);
}

void JsonTextWriter::Verbatim(std::string_view json) {
    BeforeValue();
    text_ += json;
}

}  // namespace host
