// Where a JSON value goes while it is made, one piece after the other: a
// tree of values (JsonBuilder) or the text that printing that tree with an
// indent of two gives (JsonTextWriter). The report and its decoded records
// are written once, against this, and come out as either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace host {

// The name of a member as the program spells it out: checked when the
// program is built to print as it is between quotes (no byte below 0x20 or
// from 0x80 on, no quote, no backslash), so that a writer copies it without
// looking at its bytes. A name that fails the check does not compile.
class JsonName {
  public:
    template <size_t Size>
    consteval JsonName(const char (&name)[Size]) : name_(name, Size - 1) {
        for (const char c : name_) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
                throw "a member name that needs escaping";
            }
        }
    }
    constexpr std::string_view text() const { return name_; }

  private:
    std::string_view name_;
};

class JsonOut {
  public:
    virtual ~JsonOut() = default;

    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    // The name of the object member whose value comes next.
    virtual void Key(JsonName key) = 0;
    // The same for a name known only while the program runs (a member of a
    // tree of values), whatever bytes it holds.
    virtual void AnyKey(std::string_view key) = 0;
    virtual void String(std::string_view text) = 0;
    // The bytes as a string of hex pairs apart by spaces ("0a 1b").
    virtual void Hex(const uint8_t* bytes, size_t count) = 0;
    virtual void Unsigned(uint64_t value) = 0;
    virtual void Signed(int64_t value) = 0;
    virtual void Bool(bool value) = 0;
    virtual void Null() = 0;

    void Value(std::string_view text) { String(text); }
    void Value(const char* text) { String(text); }
    void Value(const std::string& text) { String(text); }
    void Value(bool value) { Bool(value); }
    void Value(std::nullptr_t) { Null(); }
    // Integers keep their signedness, as they do in a tree of values.
    template <class Integer, class = std::enable_if_t<std::is_integral_v<Integer>>>
    void Value(Integer value) {
        if constexpr (std::is_signed_v<Integer>) {
            Signed(value);
        } else {
            Unsigned(value);
        }
    }

    // A member: its key, then its value.
    template <class Type>
    void Field(JsonName key, const Type& value) {
        Key(key);
        Value(value);
    }
};

}  // namespace host
