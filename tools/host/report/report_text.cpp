#include "tools/host/report/report_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/report_fields.h"

namespace host {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Whether every byte of text is printable ASCII (0x20 to 0x7e), which
// AppendPrintable copies as it is: eight bytes at a time, as nearly every
// line of a report is. (Each test (x - n) & ~x & 0x80 can mark a byte
// wrongly only above one it marks rightly, so a word's answer is exact.)
bool AllPrintableAscii(std::string_view text) {
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        const uint64_t deletes = word ^ (kEveryByte * 0x7F);
        const uint64_t controls = (word - kEveryByte * 0x20) & ~word;
        const uint64_t deleteBytes = (deletes - kEveryByte) & ~deletes;
        if (((controls | deleteBytes | word) & kHighBits) != 0) return false;
    }
    for (; at < text.size(); ++at) {
        if (text[at] < 0x20 || text[at] >= 0x7F) return false;
    }
    return true;
}

class Writer {
  public:
    // Writes into text, and makes each padded line in line: both kept by the
    // sink, so that their room is made once for the whole report.
    Writer(std::string* text, std::string* line) : out_(*text), line_(*line) {}

    // Every line as standard error's messages are: a name with a line end or
    // a control character in it stays on its line and cannot reach the
    // terminal.
    void Line(std::string_view text) {
        if (AllPrintableAscii(text)) {
            out_ += text;
        } else {
            AppendPrintable(&out_, text);
        }
        out_ += '\n';
    }
    // An event line: indent, a label padded to one width, the rest.
    void Event(std::string_view label, std::string_view rest) { PaddedLine(4, label, rest); }
    // A field of a decoded record, under its event.
    void Field(std::string_view label, std::string_view rest) { PaddedLine(21, label, rest); }

    static std::string Pad(const std::string& text, size_t width) {
        return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
    }

  private:
    static constexpr size_t kLabelWidth = 15;

    void PaddedLine(size_t indent, std::string_view label, std::string_view rest) {
        line_.assign(indent, ' ');
        line_ += label;
        line_.append(label.size() >= kLabelWidth ? 1 : kLabelWidth - label.size(), ' ');
        line_ += rest;
        Line(line_);
    }

    std::string& out_;
    std::string& line_;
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
    if (event.contains("call")) out->Line("    | " + Text(Member(event, "call")));
    const std::string kind = Text(Member(event, "event"));
    if (kind == "host call") return;
    const std::string unit = Text(Member(event, "unit"));
    if (kind == "message") {
        std::string rest = Writer::Pad(Text(Member(event, "severity")), 8) + unit + "  #" +
                           MessageNumberText(event) + " " + Text(Member(event, "text")) +
                           "  (position " + Text(Member(event, "position"));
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
        if (event.contains("decoded") && Member(Member(event, "decoded"), "record") == "module") {
            Record(Member(event, "decoded"), out);
        }
        Outcome(event, out);
    } else if (kind == "compiled data") {
        const Json& decoded = Member(event, "decoded");
        out->Event("compiled data", unit + "  " + CompiledDataText(event));
        Record(decoded, out);
        Outcome(event, out);
    }
}

}  // namespace

void TextReportSink::Begin(const Json& header) {
    text_.clear();
    Writer out(&text_, &line_);
    const Json& plugin = Member(header, "plugin");
    out.Line("plug-in: " + Text(Member(plugin, "vendor")) + " " + Text(Member(plugin, "name")) +
             " " + Text(Member(plugin, "version")));
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

void TextReportSink::Module(const Json& module) {
    text_.clear();
    Writer out(&text_, &line_);
    out.Line("");
    out.Line("module " + Text(Member(module, "module")));
    for (const Json& pass : Member(module, "passes")) {
        ++passes_;
        out.Line("  " + Text(Member(pass, "pass")));
        if (pass.contains("skipped")) {
            out.Event("skipped", Text(Member(pass, "skipped")));
            continue;
        }
        for (const Json& event : Member(pass, "events")) Event(event, &out);
        if (Member(pass, "successful").get<bool>()) ++successful_;
        out.Event("result", PassResultText(pass));
    }
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

void TextReportSink::End(const Json&) {
    text_.clear();
    Writer out(&text_, &line_);
    out.Line("");
    out.Line("summary: " + std::to_string(successful_) + " of " + std::to_string(passes_) +
             (passes_ == 1 ? " pass" : " passes") + " closed successfully");
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

}  // namespace host
