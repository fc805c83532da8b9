/*
 * Builds the page as one string, from top to bottom: head and styles, the two sides, the counts,
 * the filter boxes, then a block for each listed module with its units, records and events. Markup
 * and numbers go in with <<, while text from the sides goes through Text or Isolated; a new piece
 * of such text must do the same. The filters work by class names and ids alone, so the names in
 * the style sheet, on the units and on the boxes have to change together.
 */
#include "tools/host/cli/diff/diff_page.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tools/host/cli/diff/diff_output.h"
#include "tools/host/report/html/report_html_parts.h"
#include "tools/host/report/html/report_page.h"

namespace host::diff {

namespace {

// The diff's own additions to the report page's style sheet. The filters
// need no script: each checkbox's state selects what is hidden.
constexpr const char kDiffStyle[] =
    R"css(.old { color: var(--error); }
.new { color: var(--ok); }
.arrow { color: var(--muted); padding: 0 0.4rem; }
mark.changed-byte { background: #ffe08a; color: inherit; font-weight: 600; }
.presence { font-weight: 400; font-size: 0.85rem; color: var(--muted); margin-left: 0.4rem; }
.diff-module { padding: 0 0.75rem 0.75rem; border-top: 1px solid var(--line); }
body:has(#data-changed:checked) .unit:not(.data-changed),
body:has(#messages-changed:checked) .unit:not(.messages-changed) { display: none; }
)css";

// Splits at white space of any length, so an empty text gives no tokens and "01 A0  FF" gives
// three.
std::vector<std::string> Tokens(const std::string& hex) {
    std::vector<std::string> tokens;
    std::istringstream words(hex);
    for (std::string word; words >> word;) tokens.push_back(word);
    return tokens;
}

// One side's bytes, those that differ from the other side's at the same
// offset (or that it lacks) highlighted.
void Bytes(Html& html, const std::optional<std::string>& mine,
           const std::optional<std::string>& theirs) {
    // Absent bytes are named as such; an empty but present text gives an empty element instead.
    if (!mine.has_value()) {
        html << "(none)";
        return;
    }
    const std::vector<std::string> own = Tokens(*mine);
    // A side that lacks the record counts as having no bytes, so all of this side's are
    // highlighted.
    const std::vector<std::string> other = Tokens(theirs.value_or(""));
    html << "<bdi class=\"hex\">";
    // Offsets are compared as they stand, with no search for shifted bytes: "00 11 22" against "11
    // 22" highlights all three, since 00 meets 11, 11 meets 22 and the last has no partner. Bytes
    // that only the other side has are highlighted when that side is written.
    for (size_t i = 0; i < own.size(); ++i) {
        // Written before the highlight opens, so that two changed bytes in a row stay visibly
        // separate.
        if (i != 0) html << " ";
        if (i < other.size() && other[i] == own[i]) {
            html.Text(own[i]);
        } else {
            html << "<mark class=\"changed-byte\">";
            html.Text(own[i]);
            html << "</mark>";
        }
    }
    html << "</bdi>";
}

// Fills three cells of a row; the caller opens the row, writes its heading cell and closes it.
void OldNewCells(Html& html, const std::optional<std::string>& before,
                 const std::optional<std::string>& after) {
    html << "<td class=\"old\">";
    before.has_value() ? static_cast<void>(html.Isolated(*before))
                       : static_cast<void>(html << "(none)");
    html << "</td><td class=\"arrow\">\u2192</td><td class=\"new\">";
    after.has_value() ? static_cast<void>(html.Isolated(*after))
                      : static_cast<void>(html << "(none)");
    html << "</td>";
}

// The bytes have a row even when they are equal, where the text view leaves them out; nothing is
// then highlighted.
void Record(Html& html, const RecordChange& record) {
    html << "<div class=\"record\"><h4>";
    html.Text(record.record) << " <span class=\"pass-name\">";
    html.Text(record.pass) << "</span></h4><table class=\"fields\">";
    html << "<tr><th>record</th>";
    OldNewCells(html, record.before, record.after);
    html << "</tr><tr><th>bytes</th><td class=\"old\">";
    Bytes(html, record.beforeBytes, record.afterBytes);
    html << "</td><td class=\"arrow\">\u2192</td><td class=\"new\">";
    // The arguments are swapped so that each side is measured against the other and highlights its
    // own bytes.
    Bytes(html, record.afterBytes, record.beforeBytes);
    html << "</td></tr>";
    for (const FieldChange& field : record.fields) {
        html << "<tr><th>";
        html.Text(field.field) << "</th>";
        OldNewCells(html, field.before, field.after);
        html << "</tr>";
    }
    html << "</table></div>";
}

// Returns before the list is opened when there is nothing to list, so the page gets no empty list.
// The word in what is completed by the change, as in "mark added".
void Events(Html& html, const char* what, const std::vector<EventChange>& events, bool messages) {
    if (events.empty()) return;
    html << "<ul class=\"messages\">";
    for (const EventChange& event : events) {
        html << "<li class=\"msg " << (event.added ? "new" : "old") << "\">";
        html << what << (event.added ? " added" : " removed") << " <span class=\"pass-name\">";
        html.Text(event.pass) << "</span> ";
        if (messages) {
            html << "<span class=\"sev\">";
            html.Text(event.severity) << "</span> #";
            html.Text(event.number) << " ";
        }
        html.Isolated(event.text) << "</li>";
    }
    html << "</ul>";
}

void Unit(Html& html, const UnitChange& unit) {
    // A unit can carry both classes, one or neither. Each ticked box hides the units without its
    // class, so with both ticked only the units that carry both stay visible.
    html << "<section class=\"unit" << (unit.dataChanged() ? " data-changed" : "")
         << (unit.messages.empty() ? "" : " messages-changed")
         << "\"><h3><span class=\"unit-name\">";
    html.Isolated(unit.unit) << "</span> <span class=\"kind\">";
    html.Text(unit.level) << "</span><span class=\"presence\">";
    html.Text(PresenceText(unit.presence)) << "</span></h3>";
    if (unit.moved()) {
        html << "<p>moved: ";
        html.Isolated(PlaceText(*unit.placeBefore)) << " \u2192 ";
        html.Isolated(PlaceText(*unit.placeAfter)) << "</p>";
    }
    for (const RecordChange& record : unit.records) Record(html, record);
    Events(html, "mark", unit.marks, false);
    Events(html, "message", unit.messages, true);
    html << "</section>";
}

void Module(Html& html, const ModuleChange& module) {
    html << "<details class=\"module\" open><summary><span class=\"module-name\">";
    html.Isolated(module.module) << "</span><span class=\"presence\">";
    html.Text(PresenceText(module.presence)) << "</span></summary><div class=\"diff-module\">";
    // The table is opened only when it will have a row.
    if (!module.passes.empty()) {
        html << "<table class=\"fields\">";
        for (const PassChange& pass : module.passes) {
            html << "<tr><th>pass ";
            html.Text(pass.pass) << "</th>";
            OldNewCells(html, pass.before, pass.after);
            html << "</tr>";
        }
        html << "</table>";
    }
    // Units whose data changed first, each group in the new side's order.
    std::vector<const UnitChange*> units;
    for (const UnitChange& unit : module.units) units.push_back(&unit);
    // Only pointers are moved, since the module is const and its units need not be copied. With
    // data changed in B and D alone, A B C D becomes B D A C.
    std::stable_partition(units.begin(), units.end(),
                          [](const UnitChange* unit) { return unit->dataChanged(); });
    for (const UnitChange* unit : units) Unit(html, *unit);
    if (module.unchangedUnits != 0) {
        html << "<p class=\"quiet\">" << module.unchangedUnits
             << (module.unchangedUnits == 1 ? " unit" : " units") << " unchanged</p>";
    }
    html << "</div></details>";
}

// The three plug-in values are joined first and isolated as one piece, while the source is
// isolated on its own.
void SideLine(Html& html, const char* what, const SideIdentity& side) {
    html << "<p class=\"plugin\">" << what << " ";
    html.Isolated(side.source) << " (";
    html.Text(side.kind) << "), plug-in: ";
    html.Isolated(ReportValue(Member(side.plugin, "vendor")) + " " +
                  ReportValue(Member(side.plugin, "name")) + " " +
                  ReportValue(Member(side.plugin, "version")))
        << "</p>";
}

}  // namespace

std::string DiffPage(const DiffResult& diff) {
    std::string text;
    Html html(&text);
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>nx640-host diff</title>\n<style>\n"
         << kReportPageStyle << kDiffStyle << "</style>\n</head>\n<body>\n";
    html << "<header class=\"page-head\"><h1>nx640-host diff</h1>";
    SideLine(html, "OLD", diff.before);
    SideLine(html, "NEW", diff.after);
    // The first literal leaves the class attribute open and the chosen branch finishes it, giving
    // the class and the word together: ok with "same", bad with "differ".
    html << "</header>\n<section id=\"summary\"><h2>Summary</h2><p class=\"overall "
         << (diff.same() ? "ok\">same" : "bad\">differ") << "</p><dl class=\"counts\">";
    // Modules with 2, 0 and 3 listed units give 5 units changed in 3 modules.
    size_t changed = 0;
    for (const ModuleChange& module : diff.modules) changed += module.units.size();
    html << "<div><dt>units changed</dt><dd>" << changed << "</dd></div>";
    html << "<div><dt>units unchanged</dt><dd>" << diff.unchangedUnits << "</dd></div>";
    html << "<div><dt>modules changed</dt><dd>" << diff.modules.size() << "</dd></div>";
    html << "<div><dt>modules unchanged</dt><dd>" << diff.unchangedModules << "</dd></div>";
    // The ids are the ones that the :has() rules in kDiffStyle look for. Both boxes start
    // unticked, so the page opens with nothing hidden.
    html << "</dl></section>\n<div class=\"filters\">"
            "<label><input type=\"checkbox\" id=\"data-changed\"> compiled data changed</label>"
            "<label><input type=\"checkbox\" id=\"messages-changed\"> messages changed</label>"
            "</div>\n";
    for (const ModuleChange& module : diff.modules) {
        Module(html, module);
        html << "\n";
    }
    html << "</body>\n</html>\n";
    return text;
}

}  // namespace host::diff
