// The words and decoded fields of report events, shared by the text and HTML
// views of the report so that both say exactly the same about every event.
#pragma once

#include <string>
#include <vector>

#include "tools/host/json/json_value.h"

namespace host {

// A field of a decoded record: a label and what it says, "F" and
// "16  fixed-block length".
struct ReportField {
    std::string label;
    std::string value;
};

// The member key of object, or null when object is not an object or has no
// such member: views read events tolerantly, so that a field added, dropped
// or changed in type shows as missing rather than stopping the report.
const Json& Member(const Json& object, const char* key);

// A JSON value as the report prints it: a string as it is, anything else as
// JSON text.
std::string ReportValue(const Json& value);

// The fields of a decoded record ("decoded" of a unit data or compiled data
// event): hex, then each field decoded; for a record that cannot be decoded
// its hex and why.
std::vector<ReportField> RecordFields(const Json& decoded);

// "kind 1 value 2: compiled data due"
std::string MarkText(const Json& event);
// "module record", "kind code 0: drive channel", or the values as written.
std::string UnitDataText(const Json& event);
// "drive record, 31 bytes"
std::string CompiledDataText(const Json& event);
// A message's number as the report shows it: "5"; "other" for the default
// text that the plug-in sends for every number above 16; "unknown" for a
// text that is not the plug-in's.
std::string MessageNumberText(const Json& event);
// "values 0x0000 0xffff 0xffff" when the values are not the usual three
// 0xffff, otherwise empty.
std::string MessageValuesText(const Json& event);
// "code 7" when the code is not 36, the one every message of the plug-in
// carries, otherwise empty.
std::string MessageCodeText(const Json& event);
// "status 5, returned 0: not stored" when the host answered a write other
// than with status 0 and return value 0, or did not keep it, otherwise empty.
std::string OutcomeText(const Json& event);
// "successful: closing message 2, result 0, returned 0x00000000", and for an
// unsuccessful pass that a host call failed "; last failed host call:
// SetCompiledData(Pump 1), status 5, returned 0".
std::string PassResultText(const Json& pass);

}  // namespace host
