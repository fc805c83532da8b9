/*
 * Streams the report's JSON around pieces printed elsewhere: Begin leaves the outer object and its
 * array open, each module writes its own separator before itself, and End closes both.
 */
#include "tools/host/report/report_json.h"

#include "tools/host/json/json_layout.h"
#include "tools/host/json/json_text_writer.h"

namespace host {

void JsonReportSink::Begin(const Json& header) {
    out_ << "{\n";
    WriteMembers(out_, header);
    out_ << (header.empty() ? "" : ",\n") << "  \"modules\": [";
}

void JsonReportSink::Module(const Json& module) {
    // One write per module, from a buffer that keeps its room.
    text_.assign(modules_ == 0 ? "\n    " : ",\n    ");
    AppendIndented(&text_, module, 4);
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    ++modules_;
}

void JsonReportSink::ModulePasses(const ModuleRun& module) {
    text_.assign(modules_ == 0 ? "\n    " : ",\n    ");
    JsonTextWriter writer(&text_, 4);
    module.Write(writer);
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    ++modules_;
}

void JsonReportSink::End(const Json& footer) {
    // With no module the bracket closes on the same line and gives "[]", as an indented print of
    // an empty array does.
    out_ << (modules_ == 0 ? "]" : "\n  ]");
    if (!footer.empty()) {
        out_ << ",\n";
        WriteMembers(out_, footer);
    }
    out_ << "\n}\n";
}

}  // namespace host
