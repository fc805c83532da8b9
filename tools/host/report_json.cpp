/*
 * Streams one JSON object: Begin writes the header members and opens the modules array, Module
 * appends one element per call, and End closes both, so calls must come in that order.
 */
#include "tools/host/report_json.h"

#include "tools/host/json_layout.h"

namespace host {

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
