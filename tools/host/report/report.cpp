/*
 * Turns the host calls recorded during a module's passes into that module's report entry, and
 * builds the header and footer that go around the entries. A pass holds a range of indices into
 * the host's call list; the calls in it become events in order, and the pass's own results follow.
 * Written data is decoded on the way, by the unit's level and, for a sub-unit, the kind of its
 * parent channel. The entry goes to any JsonOut, so the same code writes JSON directly or, through
 * a JsonBuilder, makes a tree of values.
 */
#include "tools/host/report/report.h"

#include <optional>

#include "tools/host/config/config_tree.h"
#include "tools/host/report/failed_call.h"
#include "tools/host/json/json_builder.h"
#include "tools/host/report/records.h"
#include "tools/unittree/message_catalog.h"
#include "tools/unittree/unit_level.h"

namespace host {

namespace {

using unittree::HostCall;
using unittree::HostOp;

const char* LevelName(const unittree::UnitTree& tree, UnitId unit) {
    switch (unittree::LevelOf(tree, unit)) {
        case UnitLevel::kModule:
            return "module";
        case UnitLevel::kChannel:
            return "channel";
        // Leaves the switch for the return below, which also gives the function a value on every
        // path.
        case UnitLevel::kSubUnit:
            break;
    }
    return "sub-unit";
}

// The kind code as the plug-in reads it: definition 0 as a 32-bit value, 0
// when the channel has none.
uint32_t ChannelKind(const unittree::UnitTree& tree, UnitId channel) {
    // A unit the tree does not contain counts as kind 0 too, and at() is not reached for it.
    if (!tree.Contains(channel)) return 0;
    auto found = tree.at(channel).definitions.find(0);
    return found != tree.at(channel).definitions.end() ? found->second.number : 0;
}

// Status and return value of a write, and whether the host kept the data.
void WriteOutcome(JsonOut& out, const HostCall& call) {
    out.Field("status", call.status);
    out.Field("returns", call.result);
    out.Field("stored", call.status == 0 && !call.faulted);
}

// How long the checking mask was that the host last handed out for the drive
// before this record was written.
std::optional<size_t> MaskLength(const std::vector<HostCall>& calls, size_t first, size_t at) {
    // Walks back from the call just before at down to first. The test comes before the decrement,
    // so the unsigned index is right even for first = 0; with first = 3 and at = 6 it visits 5, 4
    // and 3.
    for (size_t i = at; i-- > first;) {
        const HostCall& call = calls[i];
        if (call.op == HostOp::GetDefinitionValue && call.unit == calls[at].unit &&
            call.index == 1 && call.kind == 3) {
            // The latest matching read decides. If it failed or delivered null, the length is
            // unknown and no older read is used in its place; WriteDriveRecord then falls back on
            // T.
            if (call.status != 0 || call.nullData) return std::nullopt;
            return call.bytes.size();
        }
    }
    return std::nullopt;
}

// Only adds fields: the caller has opened the object and ends it, after adding the call text when
// tracing.
void WriteMessage(JsonOut& out, const HostCall& call, const unittree::UnitTree& tree) {
    const char* severity = call.op == HostOp::ReportInfo      ? "info"
                           : call.op == HostOp::ReportWarning ? "warning"
                                                              : "error";
    const std::optional<int> number = unittree::MessageNumber(call.text);
    out.Field("event", "message");
    out.Field("severity", severity);
    out.Field("unit", tree.NameOf(call.unit));
    // The log receives only the text; its number is looked up. The plug-in
    // sends one default text for every number above 16.
    const bool numbered = number && *number != unittree::kOtherNumber;
    out.Key("number");
    if (numbered) {
        out.Value(*number);
    } else {
        out.Null();
    }
    // Tells apart the two causes of a null number: the catalog's default text, and a text for
    // which no number was found.
    out.Field("catalog", numbered ? "numbered" : number ? "default text" : "unknown text");
    out.Field("text", call.text);
    out.Field("code", call.code);
    out.Key("values");
    out.BeginArray();
    for (const uint16_t value : call.messageValues) out.Value(value);
    out.EndArray();
    out.Field("position", PositionOf(call.location));
}

// What the compiled data of a unit holds, decoded as the record the unit's
// level and its channel's kind make it.
void WriteCompiledRecord(JsonOut& out, const unittree::TreeHost& host, const PassRun& pass,
                         size_t index) {
    const unittree::UnitTree& tree = host.tree();
    const HostCall& call = host.calls()[index];
    const UnitLevel level = unittree::LevelOf(tree, call.unit);
    // The channel's kind is not consulted here; WriteChannelRecord reports a record of any other
    // length than its own as a problem.
    if (level == UnitLevel::kChannel) {
        WriteChannelRecord(out, call.bytes);
        return;
    }
    if (level == UnitLevel::kSubUnit) {
        const uint32_t kind = ChannelKind(tree, tree.at(call.unit).parent);
        if (kind == 0) {
            // The search for the mask length starts at this pass's first call, so what the host
            // delivered in an earlier pass does not count.
            WriteDriveRecord(out, call.bytes, MaskLength(host.calls(), pass.firstCall, index));
            return;
        }
        if (kind == 1) {
            WriteSpecialIORecord(out, call.bytes);
            return;
        }
    }
    // Reached for a module, and for a sub-unit whose channel is of a kind other than 0 and 1, such
    // as 3. The bytes are given undecoded.
    out.BeginObject();
    out.Field("record", "unknown");
    out.Key("hex");
    out.Hex(call.bytes.data(), call.bytes.size());
    out.Field("length", call.bytes.size());
    out.EndObject();
}

// A host call as an event of the report: every call that writes or reports,
// and with trace every other call too.
void WriteEvent(JsonOut& out, const ReportInput& input, const PassRun& pass, size_t index) {
    const unittree::TreeHost& host = *input.host;
    const unittree::UnitTree& tree = host.tree();
    const HostCall& call = host.calls()[index];
    // Call this only after BeginObject. Each case opens the object itself because the default case
    // may return with nothing written.
    const auto opening = [&](const char* kind) {
        out.Field("event", kind);
        out.Field("unit", tree.NameOf(call.unit));
        out.Field("level", LevelName(tree, call.unit));
    };
    switch (call.op) {
        case HostOp::SetUnitStatus:
            out.BeginObject();
            opening("mark");
            out.Field("kind", call.kind);
            out.Field("value", call.number);
            // The value is compared as a whole, not bit by bit: kind 1 with value 3 gives "other
            // bits".
            out.Field("meaning", call.kind != 1     ? "not a mark the passes use"
                                 : call.number == 1 ? "unit data due"
                                 : call.number == 2 ? "compiled data due"
                                                    : "other bits");
            WriteOutcome(out, call);
            break;
        case HostOp::SetUnitData: {
            out.BeginObject();
            opening("unit data");
            out.Key("values");
            out.BeginArray();
            for (const uint32_t value : call.values) out.Value(value);
            out.EndArray();
            const UnitLevel level = unittree::LevelOf(tree, call.unit);
            // Data is decoded only when the count fits the level, seven values for a module or one
            // for a channel. Anything else appears as plain values, and values[0] is read only
            // when it exists.
            if (level == UnitLevel::kModule && call.values.size() == 7) {
                out.Key("decoded");
                WriteModuleRecord(out, call.values);
            } else if (level == UnitLevel::kChannel && call.values.size() == 1) {
                out.Key("decoded");
                WriteKindCode(out, call.values[0]);
            }
            WriteOutcome(out, call);
            break;
        }
        case HostOp::SetCompiledData:
            out.BeginObject();
            opening("compiled data");
            out.Key("decoded");
            WriteCompiledRecord(out, host, pass, index);
            WriteOutcome(out, call);
            break;
        case HostOp::ReportError:
        case HostOp::ReportWarning:
        case HostOp::ReportInfo:
            out.BeginObject();
            WriteMessage(out, call, tree);
            break;
        default:
            // No object has been opened yet, so returning here leaves the events array well
            // formed.
            if (!input.trace) return;
            out.BeginObject();
            out.Field("event", "host call");
            break;
    }
    // For a call without a case of its own, this text is all the detail the event carries.
    if (input.trace) out.Field("call", host.Describe(call));
    out.EndObject();
}

}  // namespace

// An empty list counts as successful.
bool AllSuccessful(const std::vector<PassRun>& passes) {
    for (const PassRun& pass : passes) {
        if (!pass.successful()) return false;
    }
    return true;
}

Json ReportHeader(const std::string& command, const PluginIdentity& plugin,
                  const std::vector<ConfigWarning>& warnings) {
    Json header = Json::object();
    header["formatVersion"] = kReportFormatVersion;
    header["command"] = command;
    header["plugin"] = {
        {"vendor", plugin.vendor}, {"name", plugin.name}, {"version", plugin.version}};
    // Starts as an array so that a run without warnings gives [] and not null, the value of a
    // default Json.
    Json list = Json::array();
    for (const ConfigWarning& warning : warnings) {
        list.push_back({{"path", warning.path}, {"unit", warning.unit}, {"text", warning.what}});
    }
    header["warnings"] = std::move(list);
    return header;
}

void WriteModuleReport(JsonOut& out, const ReportInput& input, const std::vector<PassRun>& passes) {
    const unittree::UnitTree& tree = input.host->tree();
    out.BeginObject();
    // The name comes from the first pass alone, so all passes must belong to one module; without
    // passes it is empty.
    out.Field("module", passes.empty() ? std::string() : tree.NameOf(passes.front().module));
    out.Key("passes");
    out.BeginArray();
    for (const PassRun& pass : passes) {
        out.BeginObject();
        out.Field("pass", pass.kind == PassKind::kAnalyze ? "analyze" : "compile");
        // A skipped pass has no events or results to show. It must end its object here, since
        // continue passes over the EndObject at the bottom of the loop.
        if (pass.skipped) {
            out.Field("skipped", "the analysis closed unsuccessfully");
            out.Field("successful", false);
            out.EndObject();
            continue;
        }
        out.Key("events");
        out.BeginArray();
        // endCall itself is not included, so equal bounds give an empty array.
        for (size_t i = pass.firstCall; i < pass.endCall; ++i) WriteEvent(out, input, pass, i);
        out.EndArray();
        out.Key("closingMessage");
        // A negative number stands for no closing message.
        if (pass.closingMessage >= 0) {
            out.Value(pass.closingMessage);
        } else {
            out.Null();
        }
        out.Field("successful", pass.successful());
        out.Field("result", pass.result);
        out.Field("returned", static_cast<uint32_t>(pass.returned));
        out.Key("failedCall");
        const std::optional<size_t> failed = FailedCallOf(pass, *input.host);
        if (failed) {
            WriteFailedCall(out, input.host->calls()[*failed], tree);
        } else {
            out.Null();
        }
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

// Makes a separate tree on each call, which the caller owns, and leaves the input's moduleTree
// alone.
Json ModuleReport(const ReportInput& input, const std::vector<PassRun>& passes) {
    JsonBuilder builder;
    WriteModuleReport(builder, input, passes);
    return builder.Take();
}

// made_ belongs to this ModuleRun but the tree to the input. Once another ModuleRun on the same
// input has built its report, the reference returned here shows that other module, and asking
// again does not rebuild it. Finish with one module's report before asking the next for its own.
const Json& ModuleRun::report() const {
    if (!made_) {
        JsonBuilder builder(&input_.moduleTree);
        Write(builder);
        // Set only after the write, so that an exception leaves it false and the next call builds
        // the tree again.
        made_ = true;
    }
    return input_.moduleTree;
}

// Both pairs of braces matter: the inner one is a key with its value, which makes the outer one an
// object. A single pair would give an array of two elements.
Json ReportFooter(bool successful) { return {{"successful", successful}}; }

}  // namespace host
