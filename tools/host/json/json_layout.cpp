#include "tools/host/json/json_layout.h"

#include <charconv>
#include <string>
#include <string_view>

namespace host {

namespace {

// The library's own serializer, started at the given depth: it indents every
// line but the first by depth more, as a part of a larger document prints.
void Serialize(std::string* text, const Json& value, size_t depth) {
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(*text), ' ');
    serializer.dump(value, true, false, 2, static_cast<unsigned int>(depth));
}

template <class Integer>
void AppendInteger(std::string* text, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text->append(digits, end);
}

// What the serializer prints for value with an indent of two, depth spaces
// deep, without its per-byte decoding of every string: the report is
// mostly strings of hex digits.
void Append(std::string* text, const Json& value, size_t depth) {
    switch (value.type()) {
        case Json::value_t::object: {
            const auto& members = value.get_ref<const Json::object_t&>();
            if (members.empty()) {
                *text += "{}";
                return;
            }
            *text += "{\n";
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) *text += ",\n";
                first = false;
                text->append(depth + 2, ' ');
                AppendJsonString(text, key);
                *text += ": ";
                Append(text, member, depth + 2);
            }
            *text += '\n';
            text->append(depth, ' ');
            *text += '}';
            return;
        }
        case Json::value_t::array: {
            const auto& elements = value.get_ref<const Json::array_t&>();
            if (elements.empty()) {
                *text += "[]";
                return;
            }
            *text += "[\n";
            bool first = true;
            for (const Json& element : elements) {
                if (!first) *text += ",\n";
                first = false;
                text->append(depth + 2, ' ');
                Append(text, element, depth + 2);
            }
            *text += '\n';
            text->append(depth, ' ');
            *text += ']';
            return;
        }
        case Json::value_t::string:
            AppendJsonString(text, value.get_ref<const std::string&>());
            return;
        case Json::value_t::number_integer:
            AppendInteger(text, value.get<Json::number_integer_t>());
            return;
        case Json::value_t::number_unsigned:
            AppendInteger(text, value.get<Json::number_unsigned_t>());
            return;
        case Json::value_t::boolean:
            *text += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            *text += "null";
            return;
        default:
            // Floating-point numbers, binary values: the serializer's forms.
            Serialize(text, value, depth);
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
        Serialize(text, Json(std::string(value)), 0);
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
    Append(text, value, depth);
}

void WriteMembers(std::ostream& out, const Json& object) {
    const std::string text = object.dump(2);
    // "{\n  ...\n}"; an empty object prints "{}".
    if (text.size() < 4) return;
    out.write(text.data() + 2, static_cast<std::streamsize>(text.size() - 4));
}

}  // namespace host
