/*
 * Turns a module's report into events grouped by unit, and compares two such groupings. Rearrange
 * walks the passes and hands their events to AddPassEvents, which files marks, messages and
 * records under the unit they name. CompareModule then takes the units of both sides by name, and
 * CompareUnit pairs their records by position and cancels equal marks and messages. The order in
 * which units are first seen is kept beside the map and sets the order of the output. An absent
 * unit or record is a null pointer, an absent module an object without present set.
 */
#include "tools/host/cli/diff/unit_changes.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "tools/host/report/report_fields.h"

namespace host::diff {

namespace {

// Finds the event's unit or makes it on first sight. The name joins order only then, so a unit is
// listed once however many events it has. The first level that is a string and not empty stays.
UnitEvents& UnitOf(ModuleEvents* module, const Json& event) {
    const std::string name = ReportValue(Member(event, "unit"));
    auto [found, added] = module->units.try_emplace(name);
    if (added) module->order.push_back(name);
    // Messages do not name the level; the unit's other events do.
    const Json& level = Member(event, "level");
    if (found->second.level.empty() && level.is_string())
        found->second.level = level.get<std::string>();
    return found->second;
}

std::string PassResult(const Json& pass) {
    if (pass.contains("skipped")) return "skipped: " + ReportValue(Member(pass, "skipped"));
    return PassResultText(pass);
}

// The record's decoded fields, without its bytes ("hex"), which it holds
// apart. A write the host answered with an error, or did not keep, is part
// of the record: a fault on one side shows there.
std::vector<ReportField> FieldsOf(const Json& event) {
    std::vector<ReportField> fields = RecordFields(Member(event, "decoded"));
    // For compiled data the hex is already compared as the record's bytes; left among the fields,
    // a difference in it would show twice.
    std::erase_if(fields, [](const ReportField& field) { return field.label == "hex"; });
    const std::string outcome = OutcomeText(event);
    if (!outcome.empty()) fields.push_back({"outcome", outcome});
    return fields;
}

// The pass's events, each to its unit.
void AddPassEvents(const std::string& name, const Json& pass, ModuleEvents* events) {
    for (const Json& event : Member(pass, "events")) {
        // An event of a kind not named below is left out, and no unit is made for it either.
        const std::string kind = ReportValue(Member(event, "event"));
        if (kind == "mark") {
            // The added flag starts as true for marks and messages alike; EventChanges clears it
            // on those that only the old side has.
            UnitOf(events, event).marks.push_back({name, true, MarkText(event), "", ""});
        } else if (kind == "message") {
            UnitOf(events, event)
                .messages.push_back({name, true, ReportValue(Member(event, "text")),
                                     ReportValue(Member(event, "severity")),
                                     MessageNumberText(event)});
        } else if (kind == "unit data") {
            UnitEvents& unit = UnitOf(events, event);
            unit.records.push_back({name, kind, UnitDataText(event),
                                    ReportValue(Member(event, "values")), FieldsOf(event)});
        } else if (kind == "compiled data") {
            UnitEvents& unit = UnitOf(events, event);
            const Json& decoded = Member(event, "decoded");
            unit.records.push_back({name, kind, CompiledDataText(event),
                                    ReportValue(Member(decoded, "hex")), FieldsOf(event)});
        }
    }
}

// Fields are matched by label, not position, so a new order alone gives no change. Old a=1, b=2
// against new b=3, c=4 gives b from 2 to 3, c added as 4, then a removed from 1. A null side
// counts as having no fields.
std::vector<FieldChange> FieldChanges(const std::vector<ReportField>* before,
                                      const std::vector<ReportField>* after) {
    static const std::vector<ReportField> kNone;
    const std::vector<ReportField>& old = before != nullptr ? *before : kNone;
    const std::vector<ReportField>& now = after != nullptr ? *after : kNone;
    const auto find = [](const std::vector<ReportField>& fields, const std::string& label) {
        return std::find_if(fields.begin(), fields.end(),
                            [&](const ReportField& field) { return field.label == label; });
    };
    std::vector<FieldChange> changes;
    for (const ReportField& field : now) {
        const auto was = find(old, field.label);
        if (was == old.end()) {
            changes.push_back({field.label, std::nullopt, field.value});
        } else if (was->value != field.value) {
            changes.push_back({field.label, was->value, field.value});
        }
    }
    for (const ReportField& field : old) {
        if (find(now, field.label) == now.end()) {
            changes.push_back({field.label, field.value, std::nullopt});
        }
    }
    return changes;
}

// The records of both sides paired by pass, kind and order within them.
std::vector<RecordChange> RecordChanges(const UnitEvents* before, const UnitEvents* after) {
    using Key = std::pair<std::string, std::string>;
    // Holds pointers into both units' records, which must stay unchanged while the pairs are
    // compared. The map sorts by key, so order keeps the keys as first met, the new side's before
    // those only the old side has.
    std::map<Key, std::pair<std::vector<const Record*>, std::vector<const Record*>>> paired;
    std::vector<Key> order;
    const auto add = [&](const UnitEvents* unit, bool isOld) {
        if (unit == nullptr) return;
        for (const Record& record : unit->records) {
            const Key key{record.pass, record.record};
            auto [found, added] = paired.try_emplace(key);
            if (added) order.push_back(key);
            (isOld ? found->second.first : found->second.second).push_back(&record);
        }
    };
    add(after, false);
    add(before, true);
    std::vector<RecordChange> changes;
    for (const Key& key : order) {
        const auto& [old, now] = paired[key];
        // Within a key the i-th old record meets the i-th new one: old x, y against new n, x, y
        // gives x to n, y to x, and y added. The longer list sets the count, so at least one of
        // the two pointers is set.
        for (size_t i = 0; i < std::max(old.size(), now.size()); ++i) {
            const Record* was = i < old.size() ? old[i] : nullptr;
            const Record* is = i < now.size() ? now[i] : nullptr;
            RecordChange change{key.first, key.second, i, {}, {}, {}, {}, {}};
            if (was != nullptr) {
                change.before = was->summary;
                change.beforeBytes = was->bytes;
            }
            if (is != nullptr) {
                change.after = is->summary;
                change.afterBytes = is->bytes;
            }
            change.fields = FieldChanges(was != nullptr ? &was->fields : nullptr,
                                         is != nullptr ? &is->fields : nullptr);
            const bool same = was != nullptr && is != nullptr && was->summary == is->summary &&
                              was->bytes == is->bytes && change.fields.empty();
            // Equal records are dropped here, because Changed takes an empty list to mean that no
            // record differs.
            if (!same) changes.push_back(std::move(change));
        }
    }
    return changes;
}

bool SameEvent(const EventChange& a, const EventChange& b) {
    return a.pass == b.pass && a.text == b.text && a.severity == b.severity && a.number == b.number;
}

// What one side has that the other has not, counted: two equal marks on the
// old side and one on the new make one removal.
std::vector<EventChange> EventChanges(const std::vector<EventChange>& before,
                                      const std::vector<EventChange>& after) {
    std::vector<EventChange> changes;
    std::vector<bool> matched(after.size(), false);
    for (const EventChange& was : before) {
        bool found = false;
        for (size_t i = 0; i < after.size() && !found; ++i) {
            // A new event can cancel one old event only; setting found also ends the search.
            if (!matched[i] && SameEvent(was, after[i])) matched[i] = found = true;
        }
        if (!found) {
            EventChange removed = was;
            removed.added = false;
            changes.push_back(std::move(removed));
        }
    }
    for (size_t i = 0; i < after.size(); ++i) {
        if (!matched[i]) changes.push_back(after[i]);
    }
    return changes;
}

// At least one of before and after must be set, since the level is read through one of them; the
// new side's is taken when it has the unit.
UnitChange CompareUnit(const std::string& name, const UnitEvents* before, const UnitEvents* after,
                       const DiffScope& scope) {
    static const UnitEvents kNone;
    UnitChange change;
    change.unit = name;
    change.level = (after != nullptr ? after : before)->level;
    change.presence = before == nullptr  ? Presence::kNewOnly
                      : after == nullptr ? Presence::kOldOnly
                                         : Presence::kBoth;
    change.records = RecordChanges(before, after);
    const UnitEvents& old = before != nullptr ? *before : kNone;
    const UnitEvents& now = after != nullptr ? *after : kNone;
    // With onlyData set, messages are left out even when the scope asks for them; records and
    // places are compared in either case.
    if (!scope.onlyData) {
        change.marks = EventChanges(old.marks, now.marks);
        if (scope.messages) change.messages = EventChanges(old.messages, now.messages);
    }
    if (old.place && now.place && *old.place != *now.place) {
        change.placeBefore = old.place;
        change.placeAfter = now.place;
    }
    return change;
}

// A unit on one side only counts as changed even with no records, or with its marks left out by
// the scope.
bool Changed(const UnitChange& unit) {
    return unit.presence != Presence::kBoth || unit.moved() || !unit.records.empty() ||
           !unit.marks.empty() || !unit.messages.empty();
}

// The pass results that differ, by their order in the module's run.
std::vector<PassChange> PassChanges(const ModuleEvents& old, const ModuleEvents& now) {
    std::vector<PassChange> changes;
    // Passes are paired by position, and where both sides have one the new side's name stands.
    // With two old passes and three new, the third gets only its after result.
    for (size_t i = 0; i < std::max(old.passes.size(), now.passes.size()); ++i) {
        PassChange pass;
        if (i < old.passes.size()) {
            pass.pass = old.passes[i].first;
            pass.before = old.passes[i].second;
        }
        if (i < now.passes.size()) {
            pass.pass = now.passes[i].first;
            pass.after = now.passes[i].second;
        }
        if (pass.before != pass.after) changes.push_back(std::move(pass));
    }
    return changes;
}

}  // namespace

ModuleEvents Rearrange(const Json& module, const ModulePlaces* places) {
    ModuleEvents events;
    events.name = ReportValue(Member(module, "module"));
    // A null module gives no more than its name and leaves present unset, which CompareModule
    // takes as absent from that side.
    if (module.is_null()) return events;
    events.present = true;
    for (const Json& pass : Member(module, "passes")) {
        const std::string name = ReportValue(Member(pass, "pass"));
        events.passes.emplace_back(name, PassResult(pass));
        AddPassEvents(name, pass, &events);
    }
    if (places == nullptr) return events;
    for (auto& [name, unit] : events.units) {
        // Only units that had events are here, so a place for any other unit adds nothing. A unit
        // without a place on either side is not shown as moved.
        const auto place = places->find(name);
        if (place != places->end()) unit.place = place->second;
    }
    return events;
}

ModuleChange CompareModule(const std::string& name, const ModuleEvents& old,
                           const ModuleEvents& now, const DiffScope& scope) {
    ModuleChange change;
    change.module = name;
    // Absence is read from present, not from empty lists, so a module that ran without events
    // still counts as there.
    change.presence = !old.present   ? Presence::kNewOnly
                      : !now.present ? Presence::kOldOnly
                                     : Presence::kBoth;
    if (!scope.onlyData) change.passes = PassChanges(old, now);
    const auto find = [](const ModuleEvents& module, const std::string& unit) -> const UnitEvents* {
        const auto found = module.units.find(unit);
        return found != module.units.end() ? &found->second : nullptr;
    };
    const auto add = [&](UnitChange unit) {
        if (Changed(unit)) {
            change.units.push_back(std::move(unit));
        } else {
            ++change.unchangedUnits;
        }
    };
    for (const std::string& unit : now.order) {
        add(CompareUnit(unit, find(old, unit), find(now, unit), scope));
    }
    // Units on both sides were compared in the loop above; these are the old side's own, in its
    // order.
    for (const std::string& unit : old.order) {
        if (find(now, unit) == nullptr) add(CompareUnit(unit, find(old, unit), nullptr, scope));
    }
    return change;
}

}  // namespace host::diff
