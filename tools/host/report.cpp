/*
 * Turns the host's log of calls into the JSON report of a module's passes. ModuleReport walks the
 * range of calls that belongs to a pass and hands each index to Event, which picks the fields by
 * the kind of call and leaves the decoding of records to the record functions. A null from Event
 * means that the call is left out. Records are decoded by looking at the unit tree and at earlier
 * calls, so the log and the tree must still be as the passes left them. Objects get their room
 * before their members, counted to include those added later by another function.
 */
#include "tools/host/report.h"

#include "tools/host/config_tree.h"
#include "tools/host/failed_call.h"
#include "tools/host/message_catalog.h"
#include "tools/host/records.h"

namespace host {

namespace {

using unittree::HostCall;
using unittree::HostOp;

const char* LevelName(const unittree::UnitTree& tree, UnitId unit) {
    switch (LevelOf(tree, unit)) {
        case UnitLevel::kModule:
            return "module";
        case UnitLevel::kChannel:
            return "channel";
        case UnitLevel::kSubUnit:
            break;
    }
    return "sub-unit";
}

// The kind code as the plug-in reads it: definition 0 as a 32-bit value, 0
// when the channel has none.
uint32_t ChannelKind(const unittree::UnitTree& tree, UnitId channel) {
    if (!tree.Contains(channel)) return 0;
    auto found = tree.at(channel).definitions.find(0);
    return found != tree.at(channel).definitions.end() ? found->second.number : 0;
}

// Status and return value of a write, and whether the host kept the data.
void AddOutcome(const HostCall& call, Json* event) {
    (*event)["status"] = call.status;
    (*event)["returns"] = call.result;
    (*event)["stored"] = call.status == 0 && !call.faulted;
}

// How long the checking mask was that the host last handed out for the drive
// before this record was written.
std::optional<size_t> MaskLength(const std::vector<HostCall>& calls, size_t first, size_t at) {
    // Walks back from the call just before the write down to first itself; testing before the
    // decrement keeps the unsigned index from wrapping below zero. With first = 10 and at = 12 it
    // looks at 11, then 10.
    for (size_t i = at; i-- > first;) {
        const HostCall& call = calls[i];
        if (call.op == HostOp::GetDefinitionValue && call.unit == calls[at].unit &&
            call.index == 1 && call.kind == 3) {
            // The latest read decides even when it failed: an older length is not used in its
            // place. Without a length, DriveRecordJson falls back to T.
            if (call.status != 0 || call.nullData) return std::nullopt;
            return call.bytes.size();
        }
    }
    return std::nullopt;
}

// Three outcomes of the lookup stay apart in "catalog": a numbered text, the default text shared
// by several numbers, and a text the catalog does not know. The last two have a null "number".
Json MessageEvent(const HostCall& call, const unittree::UnitTree& tree) {
    const char* severity = call.op == HostOp::ReportInfo      ? "info"
                           : call.op == HostOp::ReportWarning ? "warning"
                                                              : "error";
    const std::optional<int> number = MessageNumber(call.text);
    Json event = {{"event", "message"}, {"severity", severity}, {"unit", tree.NameOf(call.unit)}};
    // Nine members are set here; the tenth is the "call" that Event adds when tracing.
    MakeRoom(&event, 10);
    // The log receives only the text; its number is looked up. The plug-in
    // sends one default text for every number above 15.
    const bool numbered = number && *number != kOtherNumber;
    event["number"] = numbered ? Json(*number) : Json(nullptr);
    event["catalog"] = numbered ? "numbered" : number ? "default text" : "unknown text";
    event["text"] = call.text;
    event["code"] = call.code;
    event["values"] = {call.messageValues[0], call.messageValues[1], call.messageValues[2]};
    event["position"] = PositionOf(call.location);
    return event;
}

// Builds the report entry for the call at index, which counts from the start of the host's whole
// log, not from the start of the pass. The answer is null for a call that neither writes nor
// reports, unless tracing is on.
Json Event(const ReportInput& input, const PassRun& pass, size_t index) {
    const unittree::TreeHost& host = *input.host;
    const unittree::UnitTree& tree = host.tree();
    const HostCall& call = host.calls()[index];
    const std::string unit = tree.NameOf(call.unit);
    Json event;
    switch (call.op) {
        case HostOp::SetUnitStatus: {
            event = {{"event", "mark"}, {"unit", unit}, {"level", LevelName(tree, call.unit)}};
            // Six members here, three from AddOutcome and "call" when tracing make ten. A new
            // field needs this number raised, or the object grows and copies its members.
            MakeRoom(&event, 10);
            event["kind"] = call.kind;
            event["value"] = call.number;
            // The value is compared as a whole, not bit by bit: 3 has both low bits set and is
            // reported as "other bits".
            event["meaning"] = call.kind != 1     ? "not a mark the passes use"
                               : call.number == 1 ? "unit data due"
                               : call.number == 2 ? "compiled data due"
                                                  : "other bits";
            AddOutcome(call, &event);
            break;
        }
        case HostOp::SetUnitData: {
            event = {{"event", "unit data"}, {"unit", unit}, {"level", LevelName(tree, call.unit)}};
            MakeRoom(&event, 9);
            event["values"] = call.values;
            const UnitLevel level = LevelOf(tree, call.unit);
            // The number of values is tested as well as the level. A write of another shape gets
            // no "decoded" member, and its numbers still show under "values".
            if (level == UnitLevel::kModule && call.values.size() == 7) {
                event["decoded"] = ModuleRecordJson(call.values);
            } else if (level == UnitLevel::kChannel && call.values.size() == 1) {
                event["decoded"] = KindCodeJson(call.values[0]);
            }
            AddOutcome(call, &event);
            break;
        }
        case HostOp::SetCompiledData: {
            event = {
                {"event", "compiled data"}, {"unit", unit}, {"level", LevelName(tree, call.unit)}};
            MakeRoom(&event, 8);
            const UnitLevel level = LevelOf(tree, call.unit);
            if (level == UnitLevel::kChannel) {
                event["decoded"] = ChannelRecordJson(call.bytes);
            } else if (level == UnitLevel::kSubUnit) {
                // The bytes of a sub-unit do not tell their own layout, so the kind of the channel
                // above it chooses the decoder. ChannelKind answers 0 for a channel without
                // definition 0, and its sub-units are then decoded as drives.
                const uint32_t kind = ChannelKind(tree, tree.at(call.unit).parent);
                if (kind == 0) {
                    // The search for the mask length starts at the pass's first call, so a length
                    // delivered in an earlier pass is not used.
                    event["decoded"] = DriveRecordJson(
                        call.bytes, MaskLength(host.calls(), pass.firstCall, index));
                } else if (kind == 1) {
                    event["decoded"] = SpecialIORecordJson(call.bytes);
                }
            }
            // Catches what the branches above left undecoded, such as data written to a module or
            // to a sub-unit under a channel of another kind. Its bytes are kept in hex.
            if (!event.contains("decoded")) {
                event["decoded"] = {{"record", "unknown"},
                                    {"hex", HexBytes(call.bytes)},
                                    {"length", call.bytes.size()}};
            }
            AddOutcome(call, &event);
            break;
        }
        case HostOp::ReportError:
        case HostOp::ReportWarning:
        case HostOp::ReportInfo:
            event = MessageEvent(call, tree);
            break;
        default:
            // Null, unlike an empty object, is what ModuleReport tests for to drop the call.
            if (!input.trace) return Json();
            event = {{"event", "host call"}};
            break;
    }
    if (input.trace) event["call"] = host.Describe(call);
    return event;
}

}  // namespace

// An empty list counts as successful.
bool AllSuccessful(const std::vector<PassRun>& passes) {
    for (const PassRun& pass : passes) {
        if (!pass.successful()) return false;
    }
    return true;
}

Json ReportHeader(const std::string& command, const PluginIdentity& plugin) {
    Json header = Json::object();
    header["formatVersion"] = kReportFormatVersion;
    header["command"] = command;
    header["plugin"] = {
        {"vendor", plugin.vendor}, {"name", plugin.name}, {"version", plugin.version}};
    return header;
}

// The passes are taken to be of one module, whose name comes from the first of them. An empty list
// gives an empty name and an empty "passes" array.
Json ModuleReport(const ReportInput& input, const std::vector<PassRun>& passes) {
    const unittree::UnitTree& tree = input.host->tree();
    // Room first: an object that grows copies its members (their keys are
    // const), and a pass's events are most of the module's report.
    Json module = Json::object();
    MakeRoom(&module, 2);
    module["module"] = passes.empty() ? std::string() : tree.NameOf(passes.front().module);
    // entries points into module's own storage. It stays valid because room for both members was
    // reserved and no further member is added while it is in use.
    Json& entries = module["passes"] = Json::array();
    entries.get_ref<Json::array_t&>().reserve(passes.size());
    for (const PassRun& pass : passes) {
        Json entry = {{"pass", pass.kind == PassKind::kAnalyze ? "analyze" : "compile"}};
        MakeRoom(&entry, 7);
        // A skipped pass has no calls or result to show, so its entry ends after these fields and
        // lacks "events", "returned" and "failedCall".
        if (pass.skipped) {
            entry["skipped"] = "the analysis closed unsuccessfully";
            entry["successful"] = false;
            entries.push_back(std::move(entry));
            continue;
        }
        Json events = Json::array();
        // endCall is one past the pass's last call; equal bounds give an empty "events" array.
        for (size_t i = pass.firstCall; i < pass.endCall; ++i) {
            Json event = Event(input, pass, i);
            if (!event.is_null()) events.push_back(std::move(event));
        }
        entry["events"] = std::move(events);
        // A negative number stands for no closing message and becomes null.
        entry["closingMessage"] = pass.closingMessage >= 0 ? Json(pass.closingMessage) : Json();
        entry["successful"] = pass.successful();
        entry["result"] = pass.result;
        // Shown unsigned: a returned value of -1 would read 4294967295.
        entry["returned"] = static_cast<uint32_t>(pass.returned);
        // The answer is an index into the host's log, so 0 is a valid call. Test the optional, not
        // the number.
        const std::optional<size_t> failed = FailedCallOf(pass, *input.host);
        entry["failedCall"] =
            failed ? FailedCallJson(input.host->calls()[*failed], tree) : Json(nullptr);
        entries.push_back(std::move(entry));
    }
    return module;
}

Json ReportFooter(bool successful) { return {{"successful", successful}}; }

}  // namespace host
