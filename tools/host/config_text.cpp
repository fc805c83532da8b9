#include "tools/host/config_text.h"

#include <charconv>
#include <cstdint>

#include "tools/host/json_layout.h"
#include "tools/host/json_value.h"

namespace host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes the layout of a JSON document with an indent of two, one member or
// element at a time: what the serializer prints for a value built whole.
class TextLayout {
  public:
    TextLayout(std::string* text, size_t depth) : text_(*text), depth_(depth) {}

    void OpenObject() { Open('{'); }
    void CloseObject() { Close('}'); }
    void OpenArray() { Open('['); }
    void CloseArray() { Close(']'); }
    // The member's key, after which its value follows.
    template <size_t Size>
    void Key(const char (&key)[Size]) {
        Next();
        text_ += '"';
        text_.append(key, Size - 1);
        text_.append("\": ", 3);
    }
    // The next element of an array, whose value follows.
    void Element() { Next(); }
    // An array or object with nothing in it prints without line ends.
    void EmptyArray() { text_ += "[]"; }

    void String(const std::string& value) {
        for (const char c : value) {
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
                // What the serializer escapes, and how, is its own affair.
                AppendIndented(&text_, Json(value), 0);
                return;
            }
        }
        text_ += '"';
        text_ += value;
        text_ += '"';
    }
    void Hex(const uint8_t* bytes, size_t count) {
        // Put together in parts and appended a part at a time: a byte at a
        // time would check the text's room three times a byte.
        char part[3 * 64 + 2];
        size_t used = 0;
        part[used++] = '"';
        for (size_t i = 0; i < count; ++i) {
            if (used + 3 > sizeof part - 1) {
                text_.append(part, used);
                used = 0;
            }
            if (i != 0) part[used++] = ' ';
            part[used++] = kHexDigits[bytes[i] >> 4];
            part[used++] = kHexDigits[bytes[i] & 0x0F];
        }
        part[used++] = '"';
        text_.append(part, used);
    }
    void Hex(const Bytes& bytes) { Hex(bytes.data(), bytes.size()); }
    void Word(uint16_t word) {
        const char text[8] = {'"',
                              '0',
                              'x',
                              kHexDigits[word >> 12],
                              kHexDigits[(word >> 8) & 0x0F],
                              kHexDigits[(word >> 4) & 0x0F],
                              kHexDigits[word & 0x0F],
                              '"'};
        text_.append(text, sizeof text);
    }
    template <class Integer>
    void Number(Integer value) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
    }
    void Null() { text_ += "null"; }

  private:
    void Open(char bracket) {
        text_ += bracket;
        depth_ += 2;
        first_ = true;
    }
    void Close(char bracket) {
        depth_ -= 2;
        LineBreak(false);
        text_ += bracket;
        first_ = false;
    }
    void Next() {
        LineBreak(!first_);
        first_ = false;
    }
    // A line end, after a comma when asked, and the indent of depth_: one
    // append of a part of kBreak while the indent fits in it, as it does for
    // everything the format nests.
    void LineBreak(bool comma) {
        if (depth_ + 2 <= sizeof kBreak - 1) {
            text_.append(kBreak + (comma ? 0 : 1), (comma ? 2 : 1) + depth_);
            return;
        }
        text_.append(comma ? ",\n" : "\n");
        text_.append(depth_, ' ');
    }

    static constexpr char kBreak[] = ",\n                                                ";
    std::string& text_;
    size_t depth_;  // the indent of the innermost open value's members
    bool first_ = false;
};

void AppendUnit(TextLayout* out, const UnitConfig& unit, UnitLevel level) {
    out->OpenObject();
    out->Key("name");
    out->String(unit.name);
    if (!unit.comment.empty()) {
        out->Key("comment");
        out->String(unit.comment);
    }
    if (unit.position) {
        out->Key("position");
        out->Number(*unit.position);
    }
    if (unit.location) {
        out->Key("location");
        out->Hex(unit.location->data(), unit.location->size());
    }
    out->Key("status");
    out->OpenObject();
    out->Key("kind0");
    out->Word(unit.kind0);
    out->Key("kind1");
    out->Word(unit.kind1);
    out->CloseObject();
    if (!unit.definitions.empty()) {
        out->Key("definitions");
        out->OpenArray();
        for (const DefinitionConfig& definition : unit.definitions) {
            out->Element();
            out->OpenObject();
            if (!definition.comment.empty()) {
                out->Key("comment");
                out->String(definition.comment);
            }
            out->Key("index");
            out->Number(definition.index);
            out->Key("kind");
            out->Number(definition.kind);
            out->Key("value");
            if (definition.kind == 3) {
                out->Hex(definition.bytes);
            } else {
                out->Number(definition.number);
            }
            out->CloseObject();
        }
        out->CloseArray();
    }
    if (!unit.parameters.empty()) {
        out->Key("parameters");
        out->OpenArray();
        for (const std::optional<Bytes>& parameter : unit.parameters) {
            out->Element();
            if (parameter) {
                out->Hex(*parameter);
            } else {
                out->Null();
            }
        }
        out->CloseArray();
    }
    if (unit.unitData) {
        out->Key("unitData");
        if (unit.unitData->empty()) {
            out->EmptyArray();
        } else {
            out->OpenArray();
            for (const uint32_t value : *unit.unitData) {
                out->Element();
                out->Number(value);
            }
            out->CloseArray();
        }
    }
    if (unit.compiledData) {
        out->Key("compiledData");
        out->Hex(*unit.compiledData);
    }
    if (level != UnitLevel::kSubUnit) {
        if (level == UnitLevel::kModule) {
            out->Key("channels");
        } else {
            out->Key("units");
        }
        if (unit.children.empty()) {
            out->EmptyArray();
        } else {
            const UnitLevel below =
                level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
            out->OpenArray();
            for (const UnitConfig& child : unit.children) {
                out->Element();
                AppendUnit(out, child, below);
            }
            out->CloseArray();
        }
    }
    out->CloseObject();
}

}  // namespace

void AppendUnitText(std::string* text, const UnitConfig& unit, UnitLevel level, size_t depth) {
    TextLayout out(text, depth);
    AppendUnit(&out, unit, level);
}

}  // namespace host
