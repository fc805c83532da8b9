// A JsonOut that writes text: the bytes that printing the tree of values
// with an indent of two gives, without making the tree. The one writer of
// that layout: the JSON report, the saved configuration and any tree of
// values (json_layout.h) are all written through it. It appends each piece
// to the text, which holds what was written after every call: making room
// ahead and filling it, measured, saved nothing once the writer is shared.
#pragma once

#include <string>
#include <vector>

#include "tools/host/json/json_out.h"

namespace host {

class JsonTextWriter final : public JsonOut {
  public:
    // Appends to text; lines after the first are indented by depth spaces
    // more, as for a value that stands depth deep in a larger document.
    JsonTextWriter(std::string* text, size_t depth) : text_(*text), depth_(depth) {}

    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void Key(JsonName key) override;
    void AnyKey(std::string_view key) override;
    void String(std::string_view text) override;
    void Hex(const uint8_t* bytes, size_t count) override;
    void Unsigned(uint64_t value) override;
    void Signed(int64_t value) override;
    void Bool(bool value) override;
    void Null() override;
    // A value already in its JSON form (a floating-point number as the
    // library prints it), written as it is.
    void Verbatim(std::string_view json);

  private:
    // Before a member's key or an element: the line it starts.
    void NewLine();
    // A member's line start, its name between quotes and ": ".
    void KeyLine(std::string_view key, bool verbatim);
    // Before any value: an element starts its line; a member's key has.
    void BeforeValue();
    void Close(char bracket);

    std::string& text_;
    size_t depth_;
    // Per open container: whether it is an object, and whether it has
    // anything in it yet.
    struct Open {
        bool object = false;
        bool empty = true;
    };
    std::vector<Open> open_;
};

}  // namespace host
