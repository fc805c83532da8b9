// The report as people read it, rendered from its JSON form so that both
// always say the same.
#include <cstdio>
#include <string>

#include "tools/host/report.h"

namespace host {

namespace {

// Collects the report in one string, a line at a time. Event and Field pad their labels to the
// same width, so that what follows lines up within each level.
class Writer {
  public:
    void Line(const std::string& text) { out_ += text + "\n"; }
    // An event line: indent, a label padded to one width, the rest.
    void Event(const std::string& label, const std::string& rest) {
        Line("    " + Pad(label, 15) + rest);
    }
    // A field of a decoded record, under its event.
    void Field(const std::string& label, const std::string& rest) {
        Line("                     " + Pad(label, 15) + rest);
    }
    // Moves the text out instead of copying it, so this is the last call on a Writer.
    std::string Take() { return std::move(out_); }

    // Pads on the right and never cuts. Text that already fills the width still gets one space, so
    // a long label cannot run into what follows: with width 8, "error" gets three spaces and an
    // eight-letter word gets one.
    static std::string Pad(const std::string& text, size_t width) {
        return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
    }

  private:
    std::string out_;
};

// A string comes out bare, without the quotes dump() would put around it; numbers and other values
// come out as their JSON.
std::string Text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The mask as given, then the datasets listed for it: an empty list reads "no dataset", one entry
// "dataset 3", two "datasets 3 4". The numbers come from the list and are not worked out from the
// mask here.
std::string Datasets(const Json& mask) {
    std::string text = mask["mask"].get<std::string>();
    const Json& datasets = mask["datasets"];
    if (datasets.empty()) return text + "  no dataset";
    text += datasets.size() == 1 ? "  dataset" : "  datasets";
    for (const Json& bit : datasets) text += " " + bit.dump();
    return text;
}

// Decimal, then hex with at least the given number of digits: 10 with two digits gives "10
// (0x0a)". A 32-bit value needs at most eight digits, so "0x", the digits and the closing null fit
// the buffer as long as digits stays within 13.
std::string Number(const Json& value, int digits) {
    const uint32_t number = value.get<uint32_t>();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%0*x", digits, number);
    return std::to_string(number) + " (" + hex + ")";
}

// Adds a line only when the host's answer was something other than status 0 and returned 0, so
// ordinary answers leave the report short.
void Outcome(const Json& event, Writer* out) {
    if (event["status"] == 0 && event["returns"] == 0) return;
    out->Field("host answered", "status " + Text(event["status"]) + ", returned " +
                                    Text(event["returns"]) +
                                    (event["stored"].get<bool>() ? "" : ": not stored"));
}

// Prints the fields of a decoded record under the event line its caller has already written. The
// kind decides which keys are read, so a new kind needs its own branch or it shows its hex alone.
void Record(const Json& decoded, Writer* out) {
    const std::string kind = decoded.value("record", "");
    // A record with a problem is tested first and ends here: its hex and the reason are shown, and
    // none of the per-kind keys below is looked up.
    if (decoded.contains("problem")) {
        out->Field("hex", Text(decoded["hex"]));
        out->Field("cannot decode", Text(decoded["problem"]));
        return;
    }
    if (kind == "module") {
        for (const Json& field : decoded["values"]) {
            std::string from;
            if (field.contains("definition")) {
                from = "  definition " + field["definition"].dump() +
                       (field["kind"] == 0 ? ", byte" : ", 32-bit");
            }
            out->Field(Text(field["name"]), Number(field["value"], 8) + from);
        }
        return;
    }
    out->Field("hex", Text(decoded["hex"]));
    if (kind == "kind-3 channel") {
        const Json& bytes = decoded["bytes"];
        for (size_t i = 0; i < bytes.size(); ++i) {
            out->Field("byte " + std::to_string(i), Number(bytes[i], 2));
        }
        return;
    }
    // These two kinds differ in how they give their lengths, then share the fields from the fixed
    // block on.
    if (kind == "drive") {
        out->Field("F", Text(decoded["F"]) + "  fixed-block length");
        out->Field("T", Text(decoded["T"]) + "  drive-type length");
    } else if (kind == "special I/O") {
        // The header holds F less 3, so a header of 7 goes with F = 10; both are printed from the
        // JSON.
        out->Field("header", Text(decoded["header"]) + "  F - 3, so F = " + Text(decoded["F"]));
    } else {
        return;
    }
    out->Field("fixed block", Text(decoded["fixedBlock"]));
    // Null stands for a fixed block too short to hold the byte, and must be tested before Number,
    // which needs a number.
    const Json& position = decoded["positionByte"];
    const char* where = kind == "drive" ? "fixed-block byte 9" : "fixed-block byte 1";
    out->Field("position byte", position.is_null()
                                    ? std::string("none: the fixed block is too short")
                                    : Number(position, 2) + " at " + where);
    if (kind == "drive") {
        out->Field("drive type", Text(decoded["driveType"]));
        out->Field("checking mask", Text(decoded["checkingMask"]));
    }
    out->Field("used datasets", Datasets(decoded["usedDatasets"]));
    out->Field("high priority", Datasets(decoded["highPriority"]));
    out->Field("usage 1", Datasets(decoded["usage1"]));
    const std::string ids = Text(decoded["datasetIds"]);
    out->Field("dataset ids", ids.empty() ? "none" : ids);
}

// Renders one event: the call line if there is one, a line by kind, then any record fields and the
// host's answer. A kind not listed here prints its call line at most.
void Event(const Json& event, Writer* out) {
    if (event.contains("call")) out->Line("    | " + Text(event["call"]));
    const std::string kind = Text(event["event"]);
    // The call line already says all there is to show, and returning here means such an event
    // needs no "unit" key.
    if (kind == "host call") return;
    const std::string unit = Text(event["unit"]);
    if (kind == "message") {
        std::string rest = Writer::Pad(Text(event["severity"]), 8) + unit + "  #" +
                           Text(event["number"]) + " " + Text(event["text"]);
        const Json& values = event["values"];
        // The values are left out only when all three are 0xffff; if even one differs, all three
        // are printed, so their positions stay clear.
        if (values != Json::array({"0xffff", "0xffff", "0xffff"})) {
            rest += "  (values " + Text(values[0]) + " " + Text(values[1]) + " " + Text(values[2]) +
                    ")";
        }
        out->Event("message", rest);
    } else if (kind == "mark") {
        out->Event("mark", unit + "  kind " + Text(event["kind"]) + " value " +
                               Text(event["value"]) + ": " + Text(event["meaning"]));
        Outcome(event, out);
    } else if (kind == "unit data") {
        std::string what;
        if (event.contains("decoded")) {
            const Json& decoded = event["decoded"];
            what = decoded["record"] == "module"
                       ? "module record"
                       : "kind code " + Text(decoded["kindCode"]) + ": " + Text(decoded["meaning"]);
        } else {
            what = Text(event["values"]);
        }
        out->Event("unit data", unit + "  " + what);
        // Only a module record has fields to list below; for other decoded unit data the kind code
        // and meaning on the event line are the whole account.
        if (event.contains("decoded") && event["decoded"]["record"] == "module") {
            Record(event["decoded"], out);
        }
        Outcome(event, out);
    } else if (kind == "compiled data") {
        const Json& decoded = event["decoded"];
        out->Event("compiled data", unit + "  " + Text(decoded["record"]) + " record, " +
                                        Text(decoded["length"]) + " bytes");
        Record(decoded, out);
        Outcome(event, out);
    }
}

}  // namespace

// Walks modules, passes and events in the order the JSON holds them, counting passes on the way
// for the summary line.
std::string ReportText(const Json& report) {
    Writer out;
    const Json& plugin = report["plugin"];
    out.Line("plug-in: " + Text(plugin["vendor"]) + " " + Text(plugin["name"]) + " " +
             Text(plugin["version"]));
    size_t passes = 0;
    size_t successful = 0;
    for (const Json& module : report["modules"]) {
        out.Line("");
        out.Line("module " + Text(module["module"]));
        for (const Json& pass : module["passes"]) {
            // Counted before the skip test, so a skipped pass is in the total but never among the
            // successful: two good passes and one skipped give "2 of 3 passes".
            ++passes;
            out.Line("  " + Text(pass["pass"]));
            // A skipped pass shows its reason and nothing more; its events and result are not
            // read.
            if (pass.contains("skipped")) {
                out.Event("skipped", Text(pass["skipped"]));
                continue;
            }
            for (const Json& event : pass["events"]) Event(event, &out);
            const bool good = pass["successful"].get<bool>();
            if (good) ++successful;
            const std::string closing = pass["closingMessage"].is_null()
                                            ? "no closing message"
                                            : "closing message " + Text(pass["closingMessage"]);
            out.Event("result", std::string(good ? "successful" : "unsuccessful") + ": " + closing +
                                    ", result " + Text(pass["result"]) + ", returned " +
                                    Text(pass["returned"]));
        }
    }
    out.Line("");
    out.Line("summary: " + std::to_string(successful) + " of " + std::to_string(passes) +
             (passes == 1 ? " pass" : " passes") + " closed successfully");
    return out.Take();
}

}  // namespace host
