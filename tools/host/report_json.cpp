#include "tools/host/report_json.h"

#include <string>

namespace host {

namespace {

// value printed with an indent of two, every line after the first indented
// by depth more. A string never holds a raw line end (it is escaped), so every
// line end in the text is one of the layout's.
void WriteIndented(std::ostream& out, const Json& value, size_t depth) {
    const std::string text = value.dump(2);
    const std::string indent(depth, ' ');
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        out.write(text.data() + from, static_cast<std::streamsize>(end + 1 - from));
        out << indent;
        from = end + 1;
    }
    out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

// The members of an object as they stand inside the report's outer object:
// what the object prints between its braces.
void WriteMembers(std::ostream& out, const Json& object) {
    const std::string text = object.dump(2);
    // "{\n  ...\n}": without the braces and the line ends next to them.
    if (text.size() < 4) return;
    out.write(text.data() + 2, static_cast<std::streamsize>(text.size() - 4));
}

}  // namespace

void JsonReportSink::Begin(const Json& header) {
    out_ << "{\n";
    WriteMembers(out_, header);
    out_ << (header.empty() ? "" : ",\n") << "  \"modules\": [";
}

void JsonReportSink::Module(const Json& module) {
    out_ << (modules_ == 0 ? "\n    " : ",\n    ");
    WriteIndented(out_, module, 4);
    ++modules_;
}

void JsonReportSink::End(const Json& footer) {
    out_ << (modules_ == 0 ? "]" : "\n  ]");
    if (!footer.empty()) {
        out_ << ",\n";
        WriteMembers(out_, footer);
    }
    out_ << "\n}\n";
}

}  // namespace host
