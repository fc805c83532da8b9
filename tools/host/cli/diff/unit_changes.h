// Two reports compared: modules matched by name, units by name within their
// module, so that an added unit is one addition rather than every later unit
// changed. Each matched unit's unit data and compiled data are compared
// record by record and, where they differ, field by field through the
// report's own decoders; its marks and messages as what was added and
// removed; each module's pass results side by side.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/host/json/json_value.h"
#include "tools/host/report/report_fields.h"

namespace host::diff {

// What counts as a difference.
struct DiffScope {
    bool messages = true;   // --ignore-messages: false
    bool onlyData = false;  // --only-data: unit data and compiled data alone
};

// Where a configuration puts a sub-unit: its channel, and its position
// among the channel's sub-units from 0. A report does not say.
struct UnitPlace {
    std::string channel;
    size_t position = 0;
    bool operator==(const UnitPlace&) const = default;
};
// One module's sub-units: sub-unit name -> place
using ModulePlaces = std::unordered_map<std::string, UnitPlace>;

struct FieldChange {
    std::string field;
    std::optional<std::string> before, after;  // absent: the record has no such field
};

// One record of a unit: the n-th unit data or compiled data record it got
// in a pass.
struct RecordChange {
    std::string pass;
    std::string record;  // "unit data" or "compiled data"
    size_t index = 0;
    std::optional<std::string> before, after;  // what it says ("drive record, 31 bytes")
    std::optional<std::string> beforeBytes, afterBytes;
    std::vector<FieldChange> fields;  // only the fields that differ
};

// A mark or a message, in the pass it came in.
struct EventChange {
    std::string pass;
    bool added = true;             // false: removed
    std::string text;              // a mark: "kind 1 value 2: compiled data due"
    std::string severity, number;  // messages
};

enum class Presence { kBoth, kOldOnly, kNewOnly };

struct UnitChange {
    std::string unit, level;
    Presence presence = Presence::kBoth;
    std::optional<UnitPlace> placeBefore, placeAfter;  // set when the unit moved
    std::vector<RecordChange> records;
    std::vector<EventChange> marks, messages;
    bool moved() const { return placeBefore.has_value(); }
    bool dataChanged() const { return !records.empty(); }
};

struct PassChange {
    std::string pass;
    std::optional<std::string> before, after;  // PassResultText, or absent
};

struct ModuleChange {
    std::string module;
    Presence presence = Presence::kBoth;
    std::vector<PassChange> passes;
    std::vector<UnitChange> units;  // changed units first in order of the new side
    size_t unchangedUnits = 0;
};

// The Json they hold may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
struct SideIdentity {
    std::string source;  // the file named
    std::string kind;    // "configuration" or "report"
    Json plugin;         // the report's "plugin"
};

// NOLINTNEXTLINE(bugprone-exception-escape)
struct DiffResult {
    SideIdentity before, after;
    std::vector<ModuleChange> modules;  // only modules with a change
    size_t unchangedModules = 0;
    size_t unchangedUnits = 0;
    bool same() const { return modules.empty(); }
};

// A record as the report decodes it: what it is, its bytes (or values) and
// its fields.
struct Record {
    std::string pass, record, summary, bytes;
    std::vector<ReportField> fields;
};

struct UnitEvents {
    std::string level;
    std::vector<Record> records;
    std::vector<EventChange> marks, messages;  // each as if added
    std::optional<UnitPlace> place;
};

// A module's report rearranged by unit: what a comparison needs of it, and
// all that is kept of a module that waits for its match on the other side.
struct ModuleEvents {
    std::string name;      // as a report value: "null" when the entry has none
    bool present = false;  // false: the side has no such module
    std::vector<std::pair<std::string, std::string>> passes;  // name, result
    std::unordered_map<std::string, UnitEvents> units;
    std::vector<std::string> order;  // unit names as they first appear
};

// One entry of a report's "modules" ({"module", "passes"}), rearranged; its
// sub-units placed where places gives them (null: not known). A null entry
// is no module, named "null" as an entry without a name is.
ModuleEvents Rearrange(const Json& module, const ModulePlaces* places);

// The two sides of the module of that name compared; either may be absent
// (not present). Places are compared where both sides know them.
ModuleChange CompareModule(const std::string& name, const ModuleEvents& old,
                           const ModuleEvents& now, const DiffScope& scope);

}  // namespace host::diff
