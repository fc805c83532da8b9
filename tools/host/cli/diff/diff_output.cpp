/*
 * Renders a finished DiffResult as aligned text or as JSON. The text gathers line by line in a
 * Lines object, which makes each line printable as it is added. The JSON is written in document
 * order through one JsonTextWriter: a caller writes the key and the helper then writes exactly one
 * complete value, so a helper that returned early without a value would break the layout. String
 * values from the sides go through Text, which copes with invalid UTF-8, while fixed words go
 * straight to the writer.
 */
#include "tools/host/cli/diff/diff_output.h"

#include <string_view>
#include <utility>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/json/json_layout.h"
#include "tools/host/json/json_text_writer.h"
#include "tools/host/report/report_fields.h"

namespace host::diff {

namespace {

constexpr const char kArrow[] = " \u2192 ";
// Stands for a value that a side lacks; the JSON has null in its place.
constexpr const char kNone[] = "(none)";

// Never cuts: a text as wide as the column or wider gets one space, so that it stays apart from
// the next column. Pad("moved", 17) adds 12 spaces, and a text of 20 bytes comes back with 21. The
// width counts bytes, so text outside ASCII takes up fewer columns than asked for.
std::string Pad(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Every line made printable: a name with a line end or a control character
// in it stays on its line and cannot reach the terminal.
class Lines {
  public:
    void Line(const std::string& text) {
        AppendPrintable(&out_, text);
        out_ += '\n';
    }
    // Gives the buffer away, so it is called once, after the last Line.
    std::string Take() { return std::move(out_); }

  private:
    std::string out_;
};

std::string OldNew(const std::optional<std::string>& before,
                   const std::optional<std::string>& after) {
    return before.value_or(kNone) + kArrow + after.value_or(kNone);
}

std::string PluginText(const Json& plugin) {
    return ReportValue(Member(plugin, "vendor")) + " " + ReportValue(Member(plugin, "name")) + " " +
           ReportValue(Member(plugin, "version"));
}

// Only 1 takes the singular: 0 gives "0 units".
std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Writes the heading and then only the parts that have something to show. Records, marks and
// messages share the columns of 17 and 9 after four spaces, so the pass names stand under each
// other; a change to one width has to be made in all three.
void UnitBlock(const UnitChange& unit, Lines* out) {
    const std::string presence = PresenceText(unit.presence);
    out->Line("  unit " + unit.unit + (unit.level.empty() ? "" : "  " + unit.level) +
              (presence.empty() ? "" : "  " + presence));
    if (unit.moved()) {
        // Both places are dereferenced, which relies on moved() being true only when both are set.
        out->Line("    " + Pad("moved", 17) + PlaceText(*unit.placeBefore) + kArrow +
                  PlaceText(*unit.placeAfter));
    }
    for (const RecordChange& record : unit.records) {
        // Equal values are printed once without an arrow, as when only the bytes or fields differ.
        // A record needs a value on at least one side, because two absent values also compare
        // equal and the single value is dereferenced.
        out->Line(
            "    " + Pad(record.record, 17) + Pad(record.pass, 9) +
            (record.before == record.after ? *record.after : OldNew(record.before, record.after)));
        if (record.beforeBytes != record.afterBytes) {
            // One above the other, so that the changed bytes stand out.
            out->Line("      " + Pad("bytes", 15) + record.beforeBytes.value_or(kNone));
            // Twelve spaces and the arrow's three columns equal the fifteen of the label above, so
            // both byte strings start in column 22 and can be compared by eye.
            out->Line("      " + Pad("", 12) + kArrow + record.afterBytes.value_or(kNone));
        }
        for (const FieldChange& field : record.fields) {
            out->Line("      " + Pad(field.field, 15) + OldNew(field.before, field.after));
        }
    }
    for (const EventChange& mark : unit.marks) {
        out->Line("    " + Pad(mark.added ? "mark added" : "mark removed", 17) + Pad(mark.pass, 9) +
                  mark.text);
    }
    for (const EventChange& message : unit.messages) {
        out->Line("    " + Pad(message.added ? "message added" : "message removed", 17) +
                  Pad(message.pass, 9) + Pad(message.severity, 8) + "#" + message.number + " " +
                  message.text);
    }
}

// A text of either side as the library prints it, should it not be valid
// UTF-8 (a file name on the command line need not be) with the bytes that
// are not replaced rather than ending the diff.
void Text(JsonTextWriter& out, std::string_view text) {
    if (PrintsVerbatim(text)) {
        out.String(text);
    } else {
        // The dump brings its own quotes and escapes, so it goes in as a finished value. Under the
        // library's default error handling, invalid UTF-8 would throw here.
        out.Verbatim(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

void Optional(JsonTextWriter& out, const std::optional<std::string>& text) {
    if (text.has_value()) {
        Text(out, *text);
    } else {
        out.Null();
    }
}

// A value of a side's report (its "plugin"), as it is.
void Value(JsonTextWriter& out, const Json& value) {
    // Walks down through objects and arrays so that a string at any depth reaches Text; dumping a
    // whole object at once would throw on invalid UTF-8 inside it. What is left for the plain
    // dump, such as numbers, booleans and null, holds no text.
    if (value.is_object()) {
        out.BeginObject();
        for (const auto& [key, member] : value.items()) {
            out.AnyKey(key);
            Value(out, member);
        }
        out.EndObject();
    } else if (value.is_array()) {
        out.BeginArray();
        for (const Json& element : value) Value(out, element);
        out.EndArray();
    } else if (value.is_string()) {
        Text(out, value.get_ref<const std::string&>());
    } else {
        out.Verbatim(value.dump());
    }
}

void PlaceJson(JsonTextWriter& out, const std::optional<UnitPlace>& place) {
    if (!place.has_value()) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("channel");
    Text(out, place->channel);
    out.Field("position", place->position);
    out.EndObject();
}

// Seen from NEW: what only OLD has was removed. Something on both sides is listed because it
// changed, so kBoth gets a word here, where PresenceText gives an empty string.
const char* PresenceKey(Presence presence) {
    switch (presence) {
        case Presence::kOldOnly:
            return "removed";
        case Presence::kNewOnly:
            return "added";
        case Presence::kBoth:
            break;
    }
    return "changed";
}

// With messages false, the severity and number keys are left out altogether, not written as null:
// marks are printed without them.
void EventsJson(JsonTextWriter& out, const std::vector<EventChange>& events, bool messages) {
    out.BeginArray();
    for (const EventChange& event : events) {
        out.BeginObject();
        out.Key("pass");
        Text(out, event.pass);
        out.Field("change", event.added ? "added" : "removed");
        if (messages) {
            out.Key("severity");
            Text(out, event.severity);
            out.Key("number");
            Text(out, event.number);
        }
        out.Key("text");
        Text(out, event.text);
        out.EndObject();
    }
    out.EndArray();
}

void RecordJson(JsonTextWriter& out, const RecordChange& record) {
    out.BeginObject();
    out.Key("pass");
    Text(out, record.pass);
    out.Key("record");
    Text(out, record.record);
    out.Field("index", record.index);
    // The table sets the order of the keys in the output. It holds pointers, so the byte strings
    // are not copied, and a key whose text is absent is still written, with null.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"old", &record.before},
        {"new", &record.after},
        {"oldBytes", &record.beforeBytes},
        {"newBytes", &record.afterBytes}};
    for (const auto& [key, text] : texts) {
        out.AnyKey(key);
        Optional(out, *text);
    }
    out.Key("fields");
    out.BeginArray();
    for (const FieldChange& field : record.fields) {
        out.BeginObject();
        out.Key("field");
        Text(out, field.field);
        out.Key("old");
        Optional(out, field.before);
        out.Key("new");
        Optional(out, field.after);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

void UnitJson(JsonTextWriter& out, const UnitChange& unit) {
    out.BeginObject();
    out.Key("unit");
    Text(out, unit.unit);
    out.Key("level");
    // An empty level means that there is none, which the JSON says with null, not with an empty
    // string.
    Optional(out, unit.level.empty() ? std::nullopt : std::optional<std::string>(unit.level));
    out.Field("change", PresenceKey(unit.presence));
    out.Key("moved");
    // The key is there in either case, so a reader tests for null and not for a missing member.
    if (unit.moved()) {
        out.BeginObject();
        out.Key("old");
        PlaceJson(out, unit.placeBefore);
        out.Key("new");
        PlaceJson(out, unit.placeAfter);
        out.EndObject();
    } else {
        out.Null();
    }
    out.Key("records");
    out.BeginArray();
    for (const RecordChange& record : unit.records) RecordJson(out, record);
    out.EndArray();
    out.Key("marks");
    EventsJson(out, unit.marks, false);
    out.Key("messages");
    EventsJson(out, unit.messages, true);
    out.EndObject();
}

void SideJson(JsonTextWriter& out, const SideIdentity& side) {
    out.BeginObject();
    out.Key("source");
    Text(out, side.source);
    out.Key("kind");
    Text(out, side.kind);
    out.Key("plugin");
    Value(out, side.plugin);
    out.EndObject();
}

// Units that did not change appear only as a number, in unchangedUnits; the units array holds the
// changed ones.
void ModuleJson(JsonTextWriter& out, const ModuleChange& module) {
    out.BeginObject();
    out.Key("module");
    Text(out, module.module);
    out.Field("change", PresenceKey(module.presence));
    out.Key("passes");
    out.BeginArray();
    for (const PassChange& pass : module.passes) {
        out.BeginObject();
        out.Key("pass");
        Text(out, pass.pass);
        out.Key("old");
        Optional(out, pass.before);
        out.Key("new");
        Optional(out, pass.after);
        out.EndObject();
    }
    out.EndArray();
    out.Key("units");
    out.BeginArray();
    for (const UnitChange& unit : module.units) UnitJson(out, unit);
    out.EndArray();
    out.Field("unchangedUnits", module.unchangedUnits);
    out.EndObject();
}

}  // namespace

std::string PlaceText(const UnitPlace& place) {
    return place.channel + ", position " + std::to_string(place.position);
}

const char* PresenceText(Presence presence) {
    // With no default case, a compiler that checks switches over enumerations can point out a
    // Presence value added later.
    switch (presence) {
        case Presence::kOldOnly:
            return "only in OLD";
        case Presence::kNewOnly:
            return "only in NEW";
        case Presence::kBoth:
            break;
    }
    return "";
}

std::string DiffText(const DiffResult& diff) {
    Lines out;
    // The loop runs over addresses, so the comparison with &diff.before tells the sides apart even
    // when their contents are equal.
    for (const auto* side : {&diff.before, &diff.after}) {
        out.Line(std::string(side == &diff.before ? "OLD " : "NEW ") + side->source + "  (" +
                 side->kind + "), plug-in: " + PluginText(side->plugin));
    }
    // Summed while the modules are listed; the totals of what did not change come ready from the
    // result.
    size_t changedUnits = 0;
    for (const ModuleChange& module : diff.modules) {
        out.Line("");
        const std::string presence = PresenceText(module.presence);
        out.Line("module " + module.module + (presence.empty() ? "" : "  " + presence));
        for (const PassChange& pass : module.passes) {
            out.Line("  " + Pad("pass " + pass.pass, 19) + OldNew(pass.before, pass.after));
        }
        for (const UnitChange& unit : module.units) UnitBlock(unit, &out);
        changedUnits += module.units.size();
        // A module whose units all changed gets no line saying "0 units unchanged".
        if (module.unchangedUnits != 0) {
            out.Line("  " + Count(module.unchangedUnits, "unit", "units") + " unchanged");
        }
    }
    out.Line("");
    if (diff.same()) {
        out.Line("same: " + Count(diff.unchangedUnits, "unit", "units") + " in " +
                 Count(diff.unchangedModules, "module", "modules") + " unchanged");
    } else {
        // Two changed units in one module may read "differ: 2 units changed in 1 module; 40 units
        // and 3 modules unchanged". A module listed for its passes alone still counts as a module,
        // so "0 units changed in 1 module" is possible.
        out.Line("differ: " + Count(changedUnits, "unit", "units") + " changed in " +
                 Count(diff.modules.size(), "module", "modules") + "; " +
                 Count(diff.unchangedUnits, "unit", "units") + " and " +
                 Count(diff.unchangedModules, "module", "modules") + " unchanged");
    }
    return out.Take();
}

std::string DiffJson(const DiffResult& diff) {
    std::string text;
    // The writer appends to text through the pointer, so text has to outlive it. The closing line
    // end is added directly, once the outer object is complete.
    JsonTextWriter out(&text, 0);
    out.BeginObject();
    out.Field("formatVersion", kDiffFormatVersion);
    out.Key("old");
    SideJson(out, diff.before);
    out.Key("new");
    SideJson(out, diff.after);
    out.Field("same", diff.same());
    out.Key("modules");
    out.BeginArray();
    for (const ModuleChange& module : diff.modules) ModuleJson(out, module);
    out.EndArray();
    out.Field("unchangedModules", diff.unchangedModules);
    out.Field("unchangedUnits", diff.unchangedUnits);
    out.EndObject();
    text += '\n';
    return text;
}

}  // namespace host::diff
