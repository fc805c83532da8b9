#include "tools/host/json/json_text_writer.h"

#include "tools/host/json/json_layout.h"
#include "tools/unittree/hex_text.h"

namespace host {

void JsonTextWriter::NewLine() {
    Open& open = open_.back();
    text_ += open.empty ? "\n" : ",\n";
    open.empty = false;
    text_.append(depth_ + 2 * open_.size(), ' ');
}

void JsonTextWriter::BeforeValue() {
    if (!open_.empty() && !open_.back().object) NewLine();
}

void JsonTextWriter::Close(char bracket) {
    const bool empty = open_.back().empty;
    open_.pop_back();
    if (!empty) {
        text_ += '\n';
        text_.append(depth_ + 2 * open_.size(), ' ');
    }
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

void JsonTextWriter::Key(std::string_view key) {
    NewLine();
    AppendJsonString(&text_, key);
    text_ += ": ";
}

void JsonTextWriter::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(&text_, text);
}

void JsonTextWriter::Hex(const uint8_t* bytes, size_t count) {
    BeforeValue();
    text_ += '"';
    unittree::AppendHexBytes(&text_, bytes, count);
    text_ += '"';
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
    text_ += value ? "true" : "false";
}

void JsonTextWriter::Null() {
    BeforeValue();
    text_ += "null";
}

void JsonTextWriter::Verbatim(std::string_view json) {
    BeforeValue();
    text_ += json;
}

}  // namespace host
