#include "tools/host/report/report_text.h"

#include <cstdio>
#include <string>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/report_fields.h"

namespace host {

namespace {

class Writer {
  public:
    // Every line as standard error's messages are: a name with a line end or
    // a control character in it stays on its line and cannot reach the
    // terminal.
    void Line(const std::string& text) {
        AppendPrintable(&out_, text);
        out_ += '\n';
    }
    // An event line: indent, a label padded to one width, the rest.
    void Event(const std::string& label, const std::string& rest) {
        Line("    " + Pad(label, 15) + rest);
    }
    // A field of a decoded record, under its event.
    void Field(const std::string& label, const std::string& rest) {
        Line("                     " + Pad(label, 15) + rest);
    }
    std::string Take() { return std::move(out_); }

    static std::string Pad(const std::string& text, size_t width) {
        return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
    }

  private:
    std::string out_;
};

std::string Text(const Json& value) { return ReportValue(value); }

void Outcome(const Json& event, Writer* out) {
    const std::string outcome = OutcomeText(event);
    if (!outcome.empty()) out->Field("host answered", outcome);
}

void Record(const Json& decoded, Writer* out) {
    for (const ReportField& field : RecordFields(decoded)) out->Field(field.label, field.value);
}

void Event(const Json& event, Writer* out) {
    if (event.contains("call")) out->Line("    | " + Text(event["call"]));
    const std::string kind = Text(event["event"]);
    if (kind == "host call") return;
    const std::string unit = Text(event["unit"]);
    if (kind == "message") {
        std::string rest = Writer::Pad(Text(event["severity"]), 8) + unit + "  #" +
                           MessageNumberText(event) + " " + Text(event["text"]) + "  (position " +
                           Text(event["position"]);
        // The code and the values are shown when they are not the ones the
        // plug-in's messages usually carry.
        const std::string code = MessageCodeText(event);
        if (!code.empty()) rest += ", " + code;
        const std::string values = MessageValuesText(event);
        if (!values.empty()) rest += ", " + values;
        out->Event("message", rest + ")");
    } else if (kind == "mark") {
        out->Event("mark", unit + "  " + MarkText(event));
        Outcome(event, out);
    } else if (kind == "unit data") {
        out->Event("unit data", unit + "  " + UnitDataText(event));
        if (event.contains("decoded") && event["decoded"]["record"] == "module") {
            Record(event["decoded"], out);
        }
        Outcome(event, out);
    } else if (kind == "compiled data") {
        const Json& decoded = event["decoded"];
        out->Event("compiled data", unit + "  " + CompiledDataText(event));
        Record(decoded, out);
        Outcome(event, out);
    }
}

}  // namespace

void TextReportSink::Begin(const Json& header) {
    Writer out;
    const Json& plugin = header["plugin"];
    out.Line("plug-in: " + Text(plugin["vendor"]) + " " + Text(plugin["name"]) + " " +
             Text(plugin["version"]));
    out_ << out.Take();
}

void TextReportSink::Module(const Json& module) {
    Writer out;
    out.Line("");
    out.Line("module " + Text(module["module"]));
    for (const Json& pass : module["passes"]) {
        ++passes_;
        out.Line("  " + Text(pass["pass"]));
        if (pass.contains("skipped")) {
            out.Event("skipped", Text(pass["skipped"]));
            continue;
        }
        for (const Json& event : pass["events"]) Event(event, &out);
        if (pass["successful"].get<bool>()) ++successful_;
        out.Event("result", PassResultText(pass));
    }
    out_ << out.Take();
}

void TextReportSink::End(const Json&) {
    Writer out;
    out.Line("");
    out.Line("summary: " + std::to_string(successful_) + " of " + std::to_string(passes_) +
             (passes_ == 1 ? " pass" : " passes") + " closed successfully");
    out_ << out.Take();
}

}  // namespace host
