#include "tools/host/report/report_fields.h"

#include <cstdint>
#include <string_view>

#include "tools/host/json/json_layout.h"
#include "tools/unittree/hex_text.h"

namespace host {

namespace {

// The code that the plug-in sends every message with.
constexpr int kUsualMessageCode = 36;

// A drive record has 11 fields, no other record more.
constexpr size_t kMostRecordFields = 11;

// value as the library prints it on one line; integers, booleans and null
// without making its serializer for each, as the report prints thousands of
// them a module.
std::string JsonText(const Json& value) {
    std::string text;
    switch (value.type()) {
        case Json::value_t::number_unsigned:
            AppendJsonNumber(&text, value.get<Json::number_unsigned_t>());
            return text;
        case Json::value_t::number_integer:
            AppendJsonNumber(&text, value.get<Json::number_integer_t>());
            return text;
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::null:
            return "null";
        default:
            return value.dump();
    }
}

// A number in hex with `digits` digits: "0x03".
std::string Hex(const Json& value, int digits) {
    if (!value.is_number_unsigned()) return ReportValue(value);
    return unittree::HexWord(value.get<uint32_t>(), digits);
}

// A drive record's masks are bytes, a special I/O record's 16-bit words.
std::string Datasets(const Json& mask, int digits) {
    std::string text = Hex(Member(mask, "mask"), digits);
    const Json& datasets = Member(mask, "datasets");
    if (datasets.empty()) return text + "  no dataset";
    text += datasets.size() == 1 ? "  dataset" : "  datasets";
    for (const Json& bit : datasets) {
        text += ' ';
        text += JsonText(bit);
    }
    return text;
}

std::string Number(const Json& value, int digits) {
    if (!value.is_number_unsigned()) return ReportValue(value);
    const uint32_t number = value.get<uint32_t>();
    return std::to_string(number) + " (" + unittree::HexWord(number, digits) + ")";
}

void ModuleFields(const Json& decoded, std::vector<ReportField>* fields) {
    for (const Json& field : Member(decoded, "values")) {
        std::string from;
        if (field.contains("definition")) {
            from = "  definition " + JsonText(Member(field, "definition")) +
                   (Member(field, "kind") == 0 ? ", byte" : ", 32-bit");
        }
        fields->push_back(
            {ReportValue(Member(field, "name")), Number(Member(field, "value"), 8) + from});
    }
}

// Drive and special I/O records: the header, the fixed block and its
// position byte, the drive's type and mask, the dataset masks and ids.
void SubUnitFields(const Json& decoded, bool drive, std::vector<ReportField>* fields) {
    if (drive) {
        fields->push_back({"F", ReportValue(Member(decoded, "F")) + "  fixed-block length"});
        fields->push_back({"T", ReportValue(Member(decoded, "T")) + "  drive-type length"});
    } else {
        fields->push_back({"header", ReportValue(Member(decoded, "header")) +
                                         "  F - 3, so F = " + ReportValue(Member(decoded, "F"))});
    }
    fields->push_back({"fixed block", ReportValue(Member(decoded, "fixedBlock"))});
    const Json& position = Member(decoded, "positionByte");
    const char* where = drive ? "fixed-block byte 9" : "fixed-block byte 1";
    fields->push_back({"position byte", position.is_null()
                                            ? std::string("none: the fixed block is too short")
                                            : Number(position, 2) + " at " + where});
    if (drive) {
        fields->push_back({"drive type", ReportValue(Member(decoded, "driveType"))});
        fields->push_back({"checking mask", ReportValue(Member(decoded, "checkingMask"))});
    }
    const int digits = drive ? 2 : 4;
    fields->push_back({"used datasets", Datasets(Member(decoded, "usedDatasets"), digits)});
    fields->push_back({"high priority", Datasets(Member(decoded, "highPriority"), digits)});
    fields->push_back({"usage 1", Datasets(Member(decoded, "usage1"), digits)});
    const std::string ids = ReportValue(Member(decoded, "datasetIds"));
    fields->push_back({"dataset ids", ids.empty() ? "none" : ids});
}

}  // namespace

const Json& Member(const Json& object, const char* key) {
    static const Json kMissing;
    if (!object.is_object()) return kMissing;
    // The first member of that name, as the library's find gives it, with
    // the name measured once rather than at every member.
    const std::string_view name(key);
    for (const auto& [memberName, member] : object.get_ref<const Json::object_t&>()) {
        if (memberName == name) return member;
    }
    return kMissing;
}

std::string ReportValue(const Json& value) {
    return value.is_string() ? value.get_ref<const std::string&>() : JsonText(value);
}

std::vector<ReportField> RecordFields(const Json& decoded) {
    std::vector<ReportField> fields;
    // Room for a drive record's fields, the most any record has, made at once.
    fields.reserve(kMostRecordFields);
    const std::string kind = ReportValue(Member(decoded, "record"));
    if (decoded.contains("problem")) {
        fields.push_back({"hex", ReportValue(Member(decoded, "hex"))});
        fields.push_back({"cannot decode", ReportValue(Member(decoded, "problem"))});
        return fields;
    }
    if (kind == "module") {
        ModuleFields(decoded, &fields);
        return fields;
    }
    if (kind == "kind code") return fields;
    fields.push_back({"hex", ReportValue(Member(decoded, "hex"))});
    if (kind == "kind-3 channel") {
        const Json& bytes = Member(decoded, "bytes");
        for (size_t i = 0; i < bytes.size(); ++i) {
            fields.push_back({"byte " + std::to_string(i), Number(bytes[i], 2)});
        }
    } else if (kind == "drive" || kind == "special I/O") {
        SubUnitFields(decoded, kind == "drive", &fields);
    }
    return fields;
}

std::string MarkText(const Json& event) {
    return "kind " + ReportValue(Member(event, "kind")) + " value " +
           ReportValue(Member(event, "value")) + ": " + ReportValue(Member(event, "meaning"));
}

std::string UnitDataText(const Json& event) {
    if (!event.contains("decoded")) return ReportValue(Member(event, "values"));
    const Json& decoded = Member(event, "decoded");
    if (Member(decoded, "record") == "module") return "module record";
    return "kind code " + ReportValue(Member(decoded, "kindCode")) + ": " +
           ReportValue(Member(decoded, "meaning"));
}

std::string CompiledDataText(const Json& event) {
    const Json& decoded = Member(event, "decoded");
    return ReportValue(Member(decoded, "record")) + " record, " +
           ReportValue(Member(decoded, "length")) + " bytes";
}

std::string MessageNumberText(const Json& event) {
    const std::string catalog = ReportValue(Member(event, "catalog"));
    if (catalog == "default text") return "other";
    if (catalog == "unknown text") return "unknown";
    return ReportValue(Member(event, "number"));
}

std::string MessageValuesText(const Json& event) {
    const Json& values = Member(event, "values");
    if (!values.is_array() || values.size() != 3) return "";
    // Compared one by one: a list made to compare with would allocate, and
    // a JSON array's destructor allocates too, where running out of memory
    // ends the program.
    const auto unused = [](const Json& value) { return value == 0xFFFF; };
    if (unused(values[0]) && unused(values[1]) && unused(values[2])) return "";
    return "values " + Hex(values[0], 4) + " " + Hex(values[1], 4) + " " + Hex(values[2], 4);
}

std::string MessageCodeText(const Json& event) {
    const Json& code = Member(event, "code");
    if (code == kUsualMessageCode) return "";
    return "code " + ReportValue(code);
}

std::string OutcomeText(const Json& event) {
    // A fault can keep a write from the tree and still answer 0 and 0.
    if (Member(event, "status") == 0 && Member(event, "returns") == 0 &&
        Member(event, "stored") != false) {
        return "";
    }
    return "status " + ReportValue(Member(event, "status")) + ", returned " +
           ReportValue(Member(event, "returns")) +
           (Member(event, "stored") == false ? ": not stored" : "");
}

std::string PassResultText(const Json& pass) {
    const bool good = Member(pass, "successful") == true;
    const std::string closing =
        Member(pass, "closingMessage").is_null()
            ? "no closing message"
            : "closing message " + ReportValue(Member(pass, "closingMessage"));
    std::string text = std::string(good ? "successful" : "unsuccessful") + ": " + closing +
                       ", result " + ReportValue(Member(pass, "result")) + ", returned " +
                       Hex(Member(pass, "returned"), 8);
    const Json& call = Member(pass, "failedCall");
    if (call.is_object()) {
        std::string arguments = ReportValue(Member(call, "unit"));
        for (const char* field : {"index", "kind"}) {
            if (call.contains(field)) arguments += ", " + ReportValue(Member(call, field));
        }
        text += "; last failed host call: " + ReportValue(Member(call, "operation")) + "(" +
                arguments + "), status " + ReportValue(Member(call, "status")) + ", returned " +
                ReportValue(Member(call, "returns"));
    }
    return text;
}

}  // namespace host
