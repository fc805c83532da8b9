#include "tools/host/json_layout.h"

#include <string>

namespace host {

void WriteIndented(std::ostream& out, const Json& value, size_t depth) {
    const std::string text = value.dump(2);
    const std::string indent(depth, ' ');
    // A string never holds a raw line end (it is escaped), so every line end
    // in the text is one of the layout's.
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        out.write(text.data() + from, static_cast<std::streamsize>(end + 1 - from));
        out << indent;
        from = end + 1;
    }
    out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

void WriteMembers(std::ostream& out, const Json& object) {
    const std::string text = object.dump(2);
    // "{\n  ...\n}"; an empty object prints "{}".
    if (text.size() < 4) return;
    out.write(text.data() + 2, static_cast<std::streamsize>(text.size() - 4));
}

}  // namespace host
