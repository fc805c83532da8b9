/*
 * Writes a report as one HTML page while it arrives: Begin opens the page, each module is appended
 * as it is handed over, and End closes it with the summary and the script. The calls must keep
 * that order, since a later one closes elements an earlier one opened. For a module, WriteModule
 * makes the views, PlaceEvents hangs the events on them and counts, MarkProblemsBelow carries
 * findings up the tree, and only then is markup made. Counts and modules with findings stay in the
 * sink until End, while html_ is emptied into the stream after each step.
 */
#include "tools/host/report/html/report_html.h"

#include <utility>

#include "tools/host/report/html/report_html_parts.h"
#include "tools/host/report/html/report_page.h"
#include "tools/host/report/html/repeat_folding.h"

namespace host {

namespace {

// Modules up to this many are written unfolded and as markup; the rest are
// folded and their content is turned into markup when they are unfolded.
constexpr size_t kModulesWrittenOpen = 16;

// What the configuration's check warned of, each with the unit's path and
// name; nothing when there is no warning.
void ConfigWarnings(Html& html, const Json& warnings) {
    if (!warnings.is_array() || warnings.empty()) return;
    html << "<section id=\"config-warnings\"><h2>Configuration warnings</h2><ul>";
    for (const Json& warning : warnings) {
        html << "<li><code class=\"path\">";
        html.Value(Member(warning, "path")) << "</code> <span class=\"warning-unit\" dir=\"auto\">";
        html.Value(Member(warning, "unit")) << "</span>: ";
        html.Value(Member(warning, "text")) << "</li>";
    }
    html << "</ul></section>\n";
}

// Problems below a unit, from the sub-units up (tree order puts every unit
// before its descendants).
void MarkProblemsBelow(std::vector<UnitView>* views, size_t first, size_t end) {
    // Runs from last to first, so that a unit's flags are complete before they are passed to its
    // parent. With units 10 to 12, where 12 lies under 11 and 11 under 10, an error on 12 reaches
    // 11 and then 10 in one run.
    for (size_t k = end - first; k-- > 0;) {
        UnitView& view = (*views)[k];
        view.errorsBelow = view.errorsBelow || view.errors > 0;
        view.warningsBelow = view.warningsBelow || view.warnings > 0;
        // parent counts in the whole index but the views count from first, so a parent has to lie
        // between first and end. A unit that is its own parent ends the climb.
        const size_t parent = view.unit->parent;
        if (parent != first + k) {
            (*views)[parent - first].errorsBelow |= view.errorsBelow;
            (*views)[parent - first].warningsBelow |= view.warningsBelow;
        }
    }
}

// A badge per pass: how it closed.
void PassBadges(Html& html, const Json& passList) {
    for (const Json& pass : passList) {
        // Only a JSON true without "skipped" is good. PlaceEvents applies the same test for the
        // summary's counts, so the two must change together.
        const bool good = !pass.contains("skipped") && Member(pass, "successful") == true;
        html << " <span class=\"pass-badge " << (good ? "ok" : "bad") << "\">";
        html.Value(Member(pass, "pass")) << (good                       ? " successful"
                                             : pass.contains("skipped") ? " skipped"
                                                                        : " unsuccessful")
                                         << "</span>";
    }
}

// A view per unit of the module, in tree order.
// Each anchor names the unit by its place among all the file's units.
std::vector<UnitView> ModuleViews(const UnitIndex& index, size_t first, size_t end) {
    const std::vector<IndexedUnit>& units = index.units();
    std::vector<UnitView> views(end - first);
    for (size_t i = first; i < end; ++i) {
        // Points into the index, which must therefore outlive the views.
        views[i - first].unit = &units[i];
        views[i - first].name = units[i].config->name;
        // With firstUnit 40, the unit at place 3 gets "u43".
        views[i - first].anchor = "u" + std::to_string(index.firstUnit() + i);
    }
    return views;
}

// The module's line: its name, its marks and how each pass closed.
void ModuleSummary(Html& html, const std::string& anchor, const std::string& name, bool open,
                   size_t errors, size_t warnings, const Json& passList) {
    html << "<details class=\"module" << ProblemClasses(errors > 0, warnings > 0).c_str()
         << "\" id=\"" << anchor.c_str() << "\" data-name=\"";
    // An attribute takes no elements, so the name is only escaped here. The script's module filter
    // reads its choices from it.
    html.Text(name) << "\"" << (open ? " open" : "") << "><summary><span class=\"module-name\">";
    html.Isolated(name) << "</span>";
    Marks(html, errors, warnings);
    PassBadges(html, passList);
    html << "</summary>\n";
}

// The module's unit tree, its passes and a card per unit.
void ModuleContent(Html& content, const std::vector<UnitView>& views, size_t first, size_t end,
                   const Json& passList, const std::vector<std::vector<size_t>>& slots) {
    content << "<nav class=\"tree\"><ul>";
    // Row 0 is the module itself and brings its whole tree along by recursion. With an empty range
    // there is no such row, and views holds nothing but extra units.
    if (end > first) TreeRow(content, views, first, 0);
    content << "</ul>";
    if (views.size() > end - first) {
        content << "<p class=\"quiet\">named in the report, not in the configuration:</p><ul>";
        for (size_t k = end - first; k < views.size(); ++k) TreeRow(content, views, first, k);
        content << "</ul>";
    }
    content << "</nav>\n<div class=\"module-details\"><section class=\"passes\">\n";
    for (size_t p = 0; p < passList.size(); ++p) {
        PassSection(content, passList[p], views, slots[p]);
    }
    content << "</section>\n";
    // The cards carry the ids that links in the tree and in the messages lead to.
    for (const UnitView& view : views) UnitCard(content, view);
    content << "</div>";
}

}  // namespace

HtmlReportSink::HtmlReportSink(std::ostream& out) : out_(out) {}

HtmlReportSink::HtmlReportSink(std::ostream& out, const Config& config)
    : out_(out), index_(config) {}

void HtmlReportSink::Flush() {
    out_.write(html_.data(), static_cast<std::streamsize>(html_.size()));
    html_.clear();
}

void HtmlReportSink::Begin(const Json& header) {
    Html html(&html_);
    const Json& plugin = Member(header, "plugin");
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         // Nothing but what the page holds: no request can leave it.
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>nx640-host ";
    html.Value(Member(header, "command")) << ": ";
    html.Value(Member(plugin, "name")) << " report</title>\n<style>\n"
                                       << kReportPageStyle << "</style>\n</head>\n<body>\n"
                                       << "<header class=\"page-head\"><h1>nx640-host ";
    html.Value(Member(header, "command")) << "</h1><p class=\"plugin\">plug-in: ";
    html.Value(Member(plugin, "vendor")) << " ";
    html.Value(Member(plugin, "name")) << " ";
    html.Value(Member(plugin, "version"))
        << "</p></header>\n"
        << "<form class=\"filters\" id=\"filters\"><label><input type=\"checkbox\" "
           "id=\"errors-only\"> errors only</label> <label id=\"module-filter-label\" hidden>"
           "module <select id=\"module-filter\"><option value=\"\">all modules</option>"
           "</select></label></form>\n";
    ConfigWarnings(html, Member(header, "warnings"));
    html << "<main id=\"modules\">\n";
    Flush();
}

std::vector<std::vector<size_t>> HtmlReportSink::PlaceEvents(
    const Json& passList, std::vector<UnitView>* views,
    const std::function<size_t(const std::string&)>& slotOf, size_t* errors, size_t* warnings) {
    // Sized up front, so that a pass without events still has its entry, an empty one.
    std::vector<std::vector<size_t>> slots(passList.size());
    for (size_t p = 0; p < passList.size(); ++p) {
        const Json& pass = passList[p];
        const std::string passName = ReportValue(Member(pass, "pass"));
        const bool good = !pass.contains("skipped") && Member(pass, "successful") == true;
        // A skipped pass counts as unsuccessful here, although its badge says skipped.
        ++(good ? counts_.passesSuccessful : counts_.passesUnsuccessful);
        const Json& events = Member(pass, "events");
        if (!events.is_array()) continue;
        for (const Json& event : events) {
            const Json& kind = Member(event, "event");
            const Json& unit = Member(event, "unit");
            // Slot 0 is a filler that keeps slots[p] in step with the events. Such an event goes
            // on no unit's card and into none of the counts below.
            if (kind == "host call" || unit.is_null()) {
                slots[p].push_back(0);
                continue;
            }
            // This may append a view and so move them all in memory, which is why the reference is
            // taken only afterwards.
            const size_t slot = slotOf(ReportValue(unit));
            slots[p].push_back(slot);
            UnitView& view = (*views)[slot];
            // Keeps a pointer, not a copy: the module's JSON must stay as it is until the markup
            // is made.
            view.events.push_back({&event, passName});
            if (kind == "message") {
                const Json& severity = Member(event, "severity");
                if (severity == "error") {
                    ++view.errors;
                    ++*errors;
                    ++counts_.errors;
                } else if (severity == "warning") {
                    ++view.warnings;
                    ++*warnings;
                    ++counts_.warnings;
                } else {
                    ++counts_.infos;
                }
            } else if (Refused(event)) {
                // Tested before the record kinds, so a refused record is not counted as written as
                // well. A refused mark lands here too.
                ++counts_.writesRefused;
            } else if (kind == "unit data" || kind == "compiled data") {
                ++counts_.recordsWritten;
            }
        }
    }
    return slots;
}

void HtmlReportSink::Module(const Json& module) { WriteModule(module, index_); }

void HtmlReportSink::ModulePasses(const ModuleRun& module) {
    const ModuleUnits* given = module.units();
    if (given == nullptr) {
        Module(module.report());
        return;
    }
    // The index made here lives until WriteModule returns, and the views pointing into it are
    // local to that call.
    WriteModule(module.report(), UnitIndex(*given->module, given->index, given->firstUnit));
}

void HtmlReportSink::WriteModule(const Json& module, const UnitIndex& index) {
    const std::string name = ReportValue(Member(module, "module"));
    const std::vector<IndexedUnit>& units = index.units();
    size_t first = index.Find(name);
    size_t end = first;
    // A name that is not found and one that belongs to something other than a module both end with
    // an empty range, so each unit the events name then gets an extra view.
    if (first < units.size() && units[first].level == UnitLevel::kModule) {
        end = units[first].end;
    } else {
        first = end = units.size();
    }
    // One view per unit of the module in tree order, then one per unit the
    // events name that the module does not hold.
    std::vector<UnitView> views = ModuleViews(index, first, end);
    auto slotOf = [&](const std::string& unit) {
        const size_t at = index.Find(unit);
        // A unit found outside the module's range counts as not held. If the module has 5 units,
        // they own slots 0 to 4, the first extra name gets 5, and the same name later finds 5
        // again.
        if (at >= first && at < end) return at - first;
        for (size_t k = end - first; k < views.size(); ++k) {
            if (views[k].name == unit) return k;
        }
        UnitView extra;
        extra.name = unit;
        // The number runs on over the whole page, and the "x" keeps these ids apart from the "u"
        // of known units and the "m" of modules.
        extra.anchor = "x" + std::to_string(extraUnits_++);
        views.push_back(std::move(extra));
        return views.size() - 1;
    };
    // Slot 0 has to exist, because events without a unit are given it and PassSection looks its
    // view up.
    if (views.empty()) slotOf(name);

    ++counts_.modules;
    size_t errors = 0;
    size_t warnings = 0;
    const Json& passes = Member(module, "passes");
    // A named array rather than a temporary, so that both arms below are lvalues and passList
    // refers to the report's own JSON without a copy.
    static const Json kNoPasses = Json::array();
    const Json& passList = passes.is_array() ? passes : kNoPasses;
    const std::vector<std::vector<size_t>> slots =
        PlaceEvents(passList, &views, slotOf, &errors, &warnings);
    MarkProblemsBelow(&views, first, end);

    const std::string anchor = "m" + std::to_string(counts_.modules);
    // The anchor sits on the module's outer element, outside the folded content, so a link from
    // the summary finds it before the module is unfolded.
    if (errors > 0 || warnings > 0) problems_.push_back({anchor, name, errors, warnings});
    // The count already includes this module: 1 to 16 are open, 17 is the first one folded.
    const bool open = counts_.modules <= kModulesWrittenOpen;
    Html html(&html_);
    if (counts_.modules == kModulesWrittenOpen + 1) {
        html << "<style>\n" << kFoldedModulesStyle << "</style>\n";
    }
    ModuleSummary(html, anchor, name, open, errors, warnings, passList);
    // The content holds no "<" but those of its own elements (all text is
    // escaped) and no script or comment, so as the text of a script element
    // it cannot end that element early.
    // A folded module's content is made whole, then written with its repeats
    // folded (tools/host/report/html/repeat_folding.h): most of a large page's bytes.
    html << (open ? "<div class=\"module-body\">" : "<script type=\"text/html\" class=\"lazy\">");
    folded_.clear();
    // For an open module, content and html append to the same string, so the order of the calls is
    // the order on the page.
    Html content(open ? &html_ : &folded_);
    ModuleContent(content, views, first, end, passList, slots);
    if (!open) folder_.Append(&html_, folded_);
    html << (open ? "</div>" : "</script>") << "</details>\n";
    Flush();
}

void HtmlReportSink::End(const Json& footer) {
    Html html(&html_);
    // The verdict is taken from the footer, not worked out from the counts.
    const bool good = Member(footer, "successful") == true;
    html << "</main>\n<section id=\"summary\"><h2>Summary</h2><p class=\"overall "
         << (good ? "ok\">every pass closed successfully" : "bad\">a pass closed unsuccessfully")
         << "</p><dl class=\"counts\">";
    const std::pair<const char*, size_t> rows[] = {
        {"modules", counts_.modules},
        {"passes closed successfully", counts_.passesSuccessful},
        {"passes closed unsuccessfully", counts_.passesUnsuccessful},
        {"error messages", counts_.errors},
        {"warning messages", counts_.warnings},
        {"info messages", counts_.infos},
        {"records written", counts_.recordsWritten},
        {"host writes refused", counts_.writesRefused},
    };
    for (const auto& [label, count] : rows) {
        html << "<div><dt>" << label << "</dt><dd>" << count << "</dd></div>";
    }
    html << "</dl><h3>Modules with errors or warnings</h3>";
    if (problems_.empty()) {
        html << "<p class=\"quiet\">none</p>";
    } else {
        html << "<ul class=\"problems\">";
        for (const ProblemModule& module : problems_) {
            html << "<li><a href=\"#" << module.anchor.c_str() << "\">";
            html.Isolated(module.name) << "</a>";
            Marks(html, module.errors, module.warnings);
            html << "</li>";
        }
        html << "</ul>";
    }
    // The script has to be the element right after the summary: the style for folded modules hides
    // modules and summary until it finds one there. The script also looks up elements as it runs,
    // so they must stand before it.
    html << "</section>\n<script>\n" << kReportPageScript << "</script>\n</body>\n</html>\n";
    Flush();
}

}  // namespace host
