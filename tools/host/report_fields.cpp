/*
 * Turns the JSON of report events and decoded records into the short texts that a view prints.
 * RecordFields chooses by a record's kind which fields to list, and ModuleFields and SubUnitFields
 * append to its vector; the functions ending in Text each make one phrase from one event or pass.
 * Apart from Member, they index const objects directly, so a member they name must exist unless it
 * is tested with contains or read with value and a default.
 */
#include "tools/host/report_fields.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

// The mask is printed as it is stored: "0x09" with datasets 0 and 3 gives "0x09  datasets 0 3".
std::string Datasets(const Json& mask) {
    std::string text = ReportValue(mask["mask"]);
    const Json& datasets = mask["datasets"];
    if (datasets.empty()) return text + "  no dataset";
    text += datasets.size() == 1 ? "  dataset" : "  datasets";
    for (const Json& bit : datasets) text += " " + bit.dump();
    return text;
}

std::string Number(const Json& value, int digits) {
    const uint32_t number = value.get<uint32_t>();
    char hex[16];
    // digits is the least width, not a limit: 3 with two digits gives "3 (0x03)". A 32-bit value
    // needs at most eight, so with the widths used here the text takes no more than 11 of the 16
    // bytes, its ending zero included.
    std::snprintf(hex, sizeof hex, "0x%0*x", digits, number);
    return std::to_string(number) + " (" + hex + ")";
}

void ModuleFields(const Json& decoded, std::vector<ReportField>* fields) {
    for (const Json& field : decoded["values"]) {
        std::string from;
        if (field.contains("definition")) {
            from = "  definition " + field["definition"].dump() +
                   (field["kind"] == 0 ? ", byte" : ", 32-bit");
        }
        fields->push_back({ReportValue(field["name"]), Number(field["value"], 8) + from});
    }
}

// Drive and special I/O records: the header, the fixed block and its
// position byte, the drive's type and mask, the dataset masks and ids.
void SubUnitFields(const Json& decoded, bool drive, std::vector<ReportField>* fields) {
    if (drive) {
        fields->push_back({"F", ReportValue(decoded["F"]) + "  fixed-block length"});
        fields->push_back({"T", ReportValue(decoded["T"]) + "  drive-type length"});
    } else {
        fields->push_back({"header", ReportValue(decoded["header"]) +
                                         "  F - 3, so F = " + ReportValue(decoded["F"])});
    }
    fields->push_back({"fixed block", ReportValue(decoded["fixedBlock"])});
    const Json& position = decoded["positionByte"];
    const char* where = drive ? "fixed-block byte 9" : "fixed-block byte 1";
    // Null has to be caught before Number, whose get<uint32_t> throws on it.
    fields->push_back({"position byte", position.is_null()
                                            ? std::string("none: the fixed block is too short")
                                            : Number(position, 2) + " at " + where});
    if (drive) {
        fields->push_back({"drive type", ReportValue(decoded["driveType"])});
        fields->push_back({"checking mask", ReportValue(decoded["checkingMask"])});
    }
    fields->push_back({"used datasets", Datasets(decoded["usedDatasets"])});
    fields->push_back({"high priority", Datasets(decoded["highPriority"])});
    fields->push_back({"usage 1", Datasets(decoded["usage1"])});
    const std::string ids = ReportValue(decoded["datasetIds"]);
    fields->push_back({"dataset ids", ids.empty() ? "none" : ids});
}

}  // namespace

// The reference points into object or to the shared null, so object must outlive its use and must
// not be a temporary.
const Json& Member(const Json& object, const char* key) {
    static const Json kMissing;
    if (!object.is_object()) return kMissing;
    const auto found = object.find(key);
    return found != object.end() ? *found : kMissing;
}

std::string ReportValue(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::vector<ReportField> RecordFields(const Json& decoded) {
    std::vector<ReportField> fields;
    // value throws unless decoded is an object, so a caller that is not sure of it must test
    // first.
    const std::string kind = decoded.value("record", "");
    // Tested before the kind, so that a record with a problem shows its hex and the reason
    // whatever its kind, and none of its decoded fields are read.
    if (decoded.contains("problem")) {
        fields.push_back({"hex", ReportValue(decoded["hex"])});
        fields.push_back({"cannot decode", ReportValue(decoded["problem"])});
        return fields;
    }
    if (kind == "module") {
        ModuleFields(decoded, &fields);
        return fields;
    }
    if (kind == "kind code") return fields;
    // A kind that matches no branch below still gets this one field.
    fields.push_back({"hex", ReportValue(decoded["hex"])});
    if (kind == "kind-3 channel") {
        const Json& bytes = decoded["bytes"];
        for (size_t i = 0; i < bytes.size(); ++i) {
            fields.push_back({"byte " + std::to_string(i), Number(bytes[i], 2)});
        }
    } else if (kind == "drive" || kind == "special I/O") {
        SubUnitFields(decoded, kind == "drive", &fields);
    }
    return fields;
}

std::string MarkText(const Json& event) {
    return "kind " + ReportValue(event["kind"]) + " value " + ReportValue(event["value"]) + ": " +
           ReportValue(event["meaning"]);
}

std::string UnitDataText(const Json& event) {
    if (!event.contains("decoded")) return ReportValue(event["values"]);
    const Json& decoded = event["decoded"];
    if (decoded["record"] == "module") return "module record";
    return "kind code " + ReportValue(decoded["kindCode"]) + ": " + ReportValue(decoded["meaning"]);
}

std::string CompiledDataText(const Json& event) {
    const Json& decoded = event["decoded"];
    return ReportValue(decoded["record"]) + " record, " + ReportValue(decoded["length"]) + " bytes";
}

std::string MessageValuesText(const Json& event) {
    const Json& values = event["values"];
    // The usual values are matched as lower-case strings; three numbers 65535 would be printed.
    if (!values.is_array() || values.size() != 3 ||
        values == Json::array({"0xffff", "0xffff", "0xffff"})) {
        return "";
    }
    return "(values " + ReportValue(values[0]) + " " + ReportValue(values[1]) + " " +
           ReportValue(values[2]) + ")";
}

std::string OutcomeText(const Json& event) {
    if (event["status"] == 0 && event["returns"] == 0) return "";
    // A missing "stored" counts as kept, so only an explicit false adds the ending.
    return "status " + ReportValue(event["status"]) + ", returned " +
           ReportValue(event["returns"]) + (event.value("stored", true) ? "" : ": not stored");
}

std::string PassResultText(const Json& pass) {
    // A pass that does not say whether it was successful reads as unsuccessful.
    const bool good = pass.value("successful", false);
    const std::string closing = pass["closingMessage"].is_null()
                                    ? "no closing message"
                                    : "closing message " + ReportValue(pass["closingMessage"]);
    return std::string(good ? "successful" : "unsuccessful") + ": " + closing + ", result " +
           ReportValue(pass["result"]) + ", returned " + ReportValue(pass["returned"]);
}

}  // namespace host
