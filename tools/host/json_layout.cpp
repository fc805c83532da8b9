#include "tools/host/json_layout.h"

#include <string>

namespace host {

void WriteIndented(std::ostream& out, const Json& value, size_t depth) {
    std::string text;
    AppendIndented(&text, value, depth);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void AppendIndented(std::string* text, const Json& value, size_t depth) {
    // The serializer that Json::dump uses, started at the given depth: it
    // indents every line but the first by depth more, as a part of a larger
    // document prints.
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(*text), ' ');
    serializer.dump(value, true, false, 2, static_cast<unsigned int>(depth));
}

void WriteMembers(std::ostream& out, const Json& object) {
    const std::string text = object.dump(2);
    // "{\n  ...\n}"; an empty object prints "{}".
    if (text.size() < 4) return;
    out.write(text.data() + 2, static_cast<std::streamsize>(text.size() - 4));
}

}  // namespace host
