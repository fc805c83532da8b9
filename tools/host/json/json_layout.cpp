#include "tools/host/json/json_layout.h"

#include <charconv>
#include <string>
#include <string_view>

#include "tools/host/json/json_text_writer.h"

namespace host {

namespace {

template <class Integer>
void AppendInteger(std::string* text, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text->append(digits, end);
}

// value, member by member and element by element, to the writer: the same
// bytes as the library prints with an indent of two, without its per-byte
// decoding of every string (the report is mostly strings of hex digits).
void Write(JsonTextWriter& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            out.BeginObject();
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                out.AnyKey(key);
                Write(out, member);
            }
            out.EndObject();
            return;
        case Json::value_t::array:
            out.BeginArray();
            for (const Json& element : value.get_ref<const Json::array_t&>()) Write(out, element);
            out.EndArray();
            return;
        case Json::value_t::string:
            out.String(value.get_ref<const std::string&>());
            return;
        case Json::value_t::number_integer:
            out.Signed(value.get<Json::number_integer_t>());
            return;
        case Json::value_t::number_unsigned:
            out.Unsigned(value.get<Json::number_unsigned_t>());
            return;
        case Json::value_t::boolean:
            out.Bool(value.get<bool>());
            return;
        case Json::value_t::null:
            out.Null();
            return;
        default:
            // Floating-point numbers: the library's own shortest form, which
            // has no line ends to indent. (Binary values, which the host's
            // values never hold, print the library's one-line form.)
            out.Verbatim(value.dump());
            return;
    }
}

}  // namespace

bool PrintsVerbatim(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

void AppendJsonString(std::string* text, std::string_view value) {
    if (!PrintsVerbatim(value)) {
        // What the library escapes, and how, is its own affair.
        *text += Json(std::string(value)).dump();
        return;
    }
    *text += '"';
    *text += value;
    *text += '"';
}

void AppendJsonNumber(std::string* text, uint64_t value) { AppendInteger(text, value); }
void AppendJsonNumber(std::string* text, int64_t value) { AppendInteger(text, value); }

void WriteIndented(std::ostream& out, const Json& value, size_t depth) {
    std::string text;
    AppendIndented(&text, value, depth);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void AppendIndented(std::string* text, const Json& value, size_t depth) {
    JsonTextWriter out(text, depth);
    Write(out, value);
}

void WriteMembers(std::ostream& out, const Json& object) {
    std::string text;
    AppendIndented(&text, object, 0);
    // "{\n  ...\n}"; an empty object prints "{}".
    if (text.size() < 4) return;
    out.write(text.data() + 2, static_cast<std::streamsize>(text.size() - 4));
}

}  // namespace host
