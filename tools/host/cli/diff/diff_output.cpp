#include "tools/host/cli/diff/diff_output.h"

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/report_fields.h"

namespace host::diff {

namespace {

constexpr const char kArrow[] = " \u2192 ";
constexpr const char kNone[] = "(none)";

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

std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void UnitBlock(const UnitChange& unit, Lines* out) {
    const std::string presence = PresenceText(unit.presence);
    out->Line("  unit " + unit.unit + (unit.level.empty() ? "" : "  " + unit.level) +
              (presence.empty() ? "" : "  " + presence));
    if (unit.moved()) {
        out->Line("    " + Pad("moved", 17) + PlaceText(*unit.placeBefore) + kArrow +
                  PlaceText(*unit.placeAfter));
    }
    for (const RecordChange& record : unit.records) {
        out->Line(
            "    " + Pad(record.record, 17) + Pad(record.pass, 9) +
            (record.before == record.after ? *record.after : OldNew(record.before, record.after)));
        if (record.beforeBytes != record.afterBytes) {
            // One above the other, so that the changed bytes stand out.
            out->Line("      " + Pad("bytes", 15) + record.beforeBytes.value_or(kNone));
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

Json Optional(const std::optional<std::string>& text) {
    return text.has_value() ? Json(*text) : Json(nullptr);
}

Json PlaceJson(const std::optional<UnitPlace>& place) {
    if (!place.has_value()) return nullptr;
    return Json{{"channel", place->channel}, {"position", place->position}};
}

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

Json EventsJson(const std::vector<EventChange>& events, bool messages) {
    Json list = Json::array();
    for (const EventChange& event : events) {
        Json item{{"pass", event.pass}, {"change", event.added ? "added" : "removed"}};
        if (messages) {
            item["severity"] = event.severity;
            item["number"] = event.number;
        }
        item["text"] = event.text;
        list.push_back(std::move(item));
    }
    return list;
}

Json UnitJson(const UnitChange& unit) {
    Json records = Json::array();
    for (const RecordChange& record : unit.records) {
        Json fields = Json::array();
        for (const FieldChange& field : record.fields) {
            fields.push_back({{"field", field.field},
                              {"old", Optional(field.before)},
                              {"new", Optional(field.after)}});
        }
        records.push_back({{"pass", record.pass},
                           {"record", record.record},
                           {"index", record.index},
                           {"old", Optional(record.before)},
                           {"new", Optional(record.after)},
                           {"oldBytes", Optional(record.beforeBytes)},
                           {"newBytes", Optional(record.afterBytes)},
                           {"fields", std::move(fields)}});
    }
    Json item{{"unit", unit.unit},
              {"level", unit.level.empty() ? Json(nullptr) : Json(unit.level)},
              {"change", PresenceKey(unit.presence)}};
    item["moved"] = unit.moved() ? Json{{"old", PlaceJson(unit.placeBefore)},
                                        {"new", PlaceJson(unit.placeAfter)}}
                                 : Json(nullptr);
    item["records"] = std::move(records);
    item["marks"] = EventsJson(unit.marks, false);
    item["messages"] = EventsJson(unit.messages, true);
    return item;
}

}  // namespace

std::string PlaceText(const UnitPlace& place) {
    return place.channel + ", position " + std::to_string(place.position);
}

const char* PresenceText(Presence presence) {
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
    for (const auto* side : {&diff.before, &diff.after}) {
        out.Line(std::string(side == &diff.before ? "OLD " : "NEW ") + side->source + "  (" +
                 side->kind + "), plug-in: " + PluginText(side->plugin));
    }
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
        if (module.unchangedUnits != 0) {
            out.Line("  " + Count(module.unchangedUnits, "unit", "units") + " unchanged");
        }
    }
    out.Line("");
    if (diff.same()) {
        out.Line("same: " + Count(diff.unchangedUnits, "unit", "units") + " in " +
                 Count(diff.unchangedModules, "module", "modules") + " unchanged");
    } else {
        out.Line("differ: " + Count(changedUnits, "unit", "units") + " changed in " +
                 Count(diff.modules.size(), "module", "modules") + "; " +
                 Count(diff.unchangedUnits, "unit", "units") + " and " +
                 Count(diff.unchangedModules, "module", "modules") + " unchanged");
    }
    return out.Take();
}

Json DiffJson(const DiffResult& diff) {
    Json sides = Json::object();
    for (const auto* side : {&diff.before, &diff.after}) {
        sides[side == &diff.before ? "old" : "new"] = {
            {"source", side->source}, {"kind", side->kind}, {"plugin", side->plugin}};
    }
    Json modules = Json::array();
    for (const ModuleChange& module : diff.modules) {
        Json passes = Json::array();
        for (const PassChange& pass : module.passes) {
            passes.push_back({{"pass", pass.pass},
                              {"old", Optional(pass.before)},
                              {"new", Optional(pass.after)}});
        }
        Json units = Json::array();
        for (const UnitChange& unit : module.units) units.push_back(UnitJson(unit));
        modules.push_back({{"module", module.module},
                           {"change", PresenceKey(module.presence)},
                           {"passes", std::move(passes)},
                           {"units", std::move(units)},
                           {"unchangedUnits", module.unchangedUnits}});
    }
    return Json{{"formatVersion", kDiffFormatVersion},
                {"old", sides["old"]},
                {"new", sides["new"]},
                {"same", diff.same()},
                {"modules", std::move(modules)},
                {"unchangedModules", diff.unchangedModules},
                {"unchangedUnits", diff.unchangedUnits}};
}

}  // namespace host::diff
