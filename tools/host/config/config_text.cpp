#include "tools/host/config/config_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "tools/host/json/json_layout.h"
#include "tools/host/json/json_value.h"
#include "tools/unittree/hex_text.h"

namespace host {

namespace {

// Writes the layout of a JSON document with an indent of two, one member or
// element at a time: what the serializer prints for a value built whole.
// Each piece is copied into room made for it at the end of the text, whose
// size runs ahead of what is written until Finish: a saved plant is a few
// hundred megabytes of short pieces, and appending each one to the string
// would check and move its size every time.
class TextLayout {
  public:
    TextLayout(std::string* text, size_t depth) : text_(*text), used_(text->size()), depth_(depth) {
        // The room the text has already, which a text reused for one module
        // after another has from the modules before.
        text_.resize(text_.capacity());
    }

    // Gives the text the size of what was written.
    void Finish() { text_.resize(used_); }

    void OpenObject() { Open('{'); }
    void CloseObject() { Close('}'); }
    void OpenArray() { Open('['); }
    void CloseArray() { Close(']'); }
    // The member's key, after which its value follows.
    template <size_t Size>
    void Key(const char (&key)[Size]) {
        Next();
        char* at = Room(Size + 3);
        *at++ = '"';
        at = Copy(at, key, Size - 1);
        *at++ = '"';
        *at++ = ':';
        *at++ = ' ';
        used_ += Size + 3;
    }
    // The next element of an array, whose value follows.
    void Element() { Next(); }

    void String(const std::string& value) {
        if (!PrintsVerbatim(value)) {
            // What the serializer escapes, and how, is its own affair.
            std::string escaped;
            AppendJsonString(&escaped, value);
            Put(escaped.data(), escaped.size());
            return;
        }
        char* at = Room(value.size() + 2);
        *at++ = '"';
        at = Copy(at, value.data(), value.size());
        *at = '"';
        used_ += value.size() + 2;
    }
    void Hex(const uint8_t* bytes, size_t count) {
        const size_t size = unittree::HexBytesSize(count) + 2;
        char* at = Room(size);
        *at++ = '"';
        at = unittree::WriteHexBytes(at, bytes, count);
        *at = '"';
        used_ += size;
    }
    void Hex(const Bytes& bytes) { Hex(bytes.data(), bytes.size()); }
    void Word(uint16_t word) {
        std::string text = "\"";  // short enough to stay in the string itself
        unittree::AppendHexWord(&text, word, 4);
        text += '"';
        Put(text.data(), text.size());
    }
    template <class Integer>
    void Number(Integer value) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Put(digits, static_cast<size_t>(end - digits));
    }
    void Null() { Put("null", 4); }

  private:
    // Room for size more bytes at used_, which stays where it is.
    char* Room(size_t size) {
        if (text_.size() - used_ < size) {
            text_.resize(std::max(used_ + size, 2 * text_.size()));
        }
        return text_.data() + used_;
    }
    static char* Copy(char* at, const char* data, size_t size) {
        std::memcpy(at, data, size);
        return at + size;
    }
    void Put(const char* data, size_t size) {
        Copy(Room(size), data, size);
        used_ += size;
    }
    void Open(char bracket) {
        Put(&bracket, 1);
        depth_ += 2;
        first_ = true;
    }
    void Close(char bracket) {
        depth_ -= 2;
        // An array or object with nothing in it prints without line ends.
        if (!first_) LineBreak(false);
        Put(&bracket, 1);
        first_ = false;
    }
    void Next() {
        LineBreak(!first_);
        first_ = false;
    }
    // A line end, after a comma when asked, and the indent of depth_. The
    // indent goes in eight spaces at a time, the last eight past its end into
    // room that the next piece writes over: a call of memset for a few spaces
    // on every line costs more than the line's other pieces.
    static constexpr char kEightSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    void LineBreak(bool comma) {
        const size_t size = (comma ? 2 : 1) + depth_;
        char* at = Room(size + 8);
        if (comma) *at++ = ',';
        *at++ = '\n';
        for (size_t done = 0; done < depth_; done += 8) std::memcpy(at + done, kEightSpaces, 8);
        used_ += size;
    }

    std::string& text_;  // its first used_ bytes are written
    size_t used_;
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
        out->OpenArray();
        for (const uint32_t value : *unit.unitData) {
            out->Element();
            out->Number(value);
        }
        out->CloseArray();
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
        const UnitLevel below =
            level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
        out->OpenArray();
        for (const UnitConfig& child : unit.children) {
            out->Element();
            AppendUnit(out, child, below);
        }
        out->CloseArray();
    }
    out->CloseObject();
}

}  // namespace

void AppendUnitText(std::string* text, const UnitConfig& unit, UnitLevel level, size_t depth) {
    TextLayout out(text, depth);
    AppendUnit(&out, unit, level);
    out.Finish();
}

}  // namespace host
