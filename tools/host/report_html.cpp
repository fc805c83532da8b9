/*
 * Writes the report as one HTML page, module by module, through a buffer that Begin, Module and
 * End each flush to the stream. Begin leaves the main element open and End closes it, so the two
 * must frame the modules. Module first sorts the events into one view per unit and adds up errors
 * and warnings, and only then writes markup: the unit tree, the passes and a card per unit, joined
 * by anchors. The counts and the list of modules with problems build up over the whole report, and
 * End prints them as the summary.
 */
#include "tools/host/report_html.h"

#include <utility>

#include "tools/host/html_text.h"
#include "tools/host/report_fields.h"
#include "tools/host/report_page.h"

namespace host {

namespace {

// Modules up to this many are written unfolded and as markup; the rest are
// folded and their content is turned into markup when they are unfolded.
constexpr size_t kModulesWrittenOpen = 16;

// Points into the module's JSON instead of copying the event, so it holds only while
// HtmlReportSink::Module runs with that JSON unchanged.
struct PassEvent {
    const Json* event = nullptr;
    std::string pass;  // "analyze", "compile"
};

// What one unit got during the module's passes.
struct UnitView {
    const IndexedUnit* unit = nullptr;  // null: a unit the configuration does not hold
    std::string name;
    std::string anchor;
    std::vector<PassEvent> events;
    size_t errors = 0;
    size_t warnings = 0;
    // Errors or warnings on the unit or on any unit below it.
    bool errorsBelow = false;
    bool warningsBelow = false;
};

// Appends markup to a string it does not own. What goes through << is written as it is, and what
// goes through Text or Value is escaped. There is no << for std::string, so a name from the report
// cannot slip in unescaped without an explicit c_str(); use that only for strings built here, such
// as anchors, class lists and counts.
class Html {
  public:
    explicit Html(std::string* out) : out_(*out) {}
    Html& operator<<(const char* markup) {
        out_ += markup;
        return *this;
    }
    Html& operator<<(size_t number) {
        out_ += std::to_string(number);
        return *this;
    }
    // Text, escaped.
    Html& Text(std::string_view text) {
        AppendHtml(&out_, text);
        return *this;
    }
    Html& Value(const Json& value) { return Text(ReportValue(value)); }

  private:
    std::string& out_;
};

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void Marks(Html& html, size_t errors, size_t warnings) {
    // A count of zero writes nothing. The string that Plural returns lives to the end of the
    // statement, long enough for << to copy from its c_str().
    if (errors > 0)
        html << " <span class=\"mark error\">" << Plural(errors, "error", "errors").c_str()
             << "</span>";
    if (warnings > 0) {
        html << " <span class=\"mark warning\">" << Plural(warnings, "warning", "warnings").c_str()
             << "</span>";
    }
}

std::string ProblemClasses(bool errors, bool warnings) {
    // Each class brings its own leading space, so the result goes straight after a class name:
    // "unit" becomes "unit has-error has-warning", or stays "unit" when there is nothing to mark.
    std::string classes;
    if (errors) classes += " has-error";
    if (warnings) classes += " has-warning";
    return classes;
}

void UnitLink(Html& html, const UnitView& unit) {
    // The target is the id that UnitCard writes from the same anchor, so a view that is linked to
    // also needs its card.
    html << "<a class=\"unit-link\" href=\"#" << unit.anchor.c_str() << "\">";
    html.Text(unit.name) << "</a>";
}

// severity, unit (a link to its card when withLink), number, text, and
// values that are not the usual ones.
void Message(Html& html, const Json& event, const UnitView& unit, bool withLink,
             const std::string& pass) {
    // The severity serves both as a class and as the visible word, so it is escaped in both
    // places.
    const std::string severity = ReportValue(Member(event, "severity"));
    html << "<li class=\"msg ";
    html.Text(severity) << "\"><span class=\"sev\">";
    html.Text(severity) << "</span> ";
    // In a pass's list the reader needs the unit, on a unit's card the pass. With a link, pass is
    // not used, and PassSection hands in an empty one.
    if (withLink) {
        UnitLink(html, unit);
        html << " ";
    } else {
        html << "<span class=\"pass-name\">";
        html.Text(pass) << "</span> ";
    }
    html << "<span class=\"num\">#";
    html.Value(Member(event, "number")) << "</span> <span class=\"text\">";
    html.Value(Member(event, "text")) << "</span>";
    const std::string values = MessageValuesText(event);
    if (!values.empty()) {
        html << " <span class=\"values\">";
        html.Text(values) << "</span>";
    }
    html << " <span class=\"meta\">code ";
    html.Value(Member(event, "code")) << ", position ";
    html.Value(Member(event, "position")) << "</span></li>";
}

void Fields(Html& html, const std::vector<ReportField>& fields) {
    if (fields.empty()) return;
    html << "<table class=\"fields\">";
    for (const ReportField& field : fields) {
        html << "<tr><th>";
        html.Text(field.label) << "</th><td>";
        // Has to match the label that RecordFields gives the raw bytes; if that label changes, the
        // field loses its code style.
        if (field.label == "hex") {
            html << "<code class=\"hex\">";
            html.Text(field.value) << "</code>";
        } else {
            html.Text(field.value);
        }
        html << "</td></tr>";
    }
    html << "</table>";
}

void Outcome(Html& html, const Json& event) {
    const std::string outcome = OutcomeText(event);
    if (outcome.empty()) return;
    html << "<p class=\"outcome";
    html << (Member(event, "stored") == false ? " refused" : "") << "\">host answered ";
    html.Text(outcome) << "</p>";
}

// Compares with false and does not test for truth: Member gives null for an event without
// "stored", and null is not equal to false, so such an event is not refused.
bool Refused(const Json& event) { return Member(event, "stored") == false; }

void Record(Html& html, const PassEvent& item, const std::string& what) {
    const Json& event = *item.event;
    html << "<div class=\"record" << (Refused(event) ? " refused" : "") << "\"><h4>";
    html.Value(Member(event, "event")) << ": ";
    html.Text(what) << " <span class=\"pass-name\">";
    html.Text(item.pass) << "</span></h4>";
    const Json& decoded = Member(event, "decoded");
    // RecordFields reads the record's kind in a way that throws on anything but an object, so an
    // event without a decoded record gets no table.
    if (decoded.is_object()) Fields(html, RecordFields(decoded));
    Outcome(html, event);
    html << "</div>";
}

void UnitCard(Html& html, const UnitView& unit) {
    html << "<section class=\"unit" << ProblemClasses(unit.errors > 0, unit.warnings > 0).c_str()
         << "\" id=\"" << unit.anchor.c_str() << "\"><h3><span class=\"unit-name\">";
    html.Text(unit.name) << "</span>";
    // A null unit marks a view made from a name in the events alone, which has no kind, position
    // or comment to show.
    if (unit.unit != nullptr) {
        html << " <span class=\"kind\">";
        html.Text(unit.unit->kind) << "</span> <span class=\"pos\">position "
                                   << static_cast<size_t>(unit.unit->position) << "</span>";
    } else {
        html << " <span class=\"kind\">not in the configuration</span>";
    }
    Marks(html, unit.errors, unit.warnings);
    html << "</h3>";
    if (unit.unit != nullptr && !unit.unit->config->comment.empty()) {
        html << "<p class=\"comment\">";
        html.Text(unit.unit->config->comment) << "</p>";
    }
    // This return closes the section itself, as the end of the function does for a unit with
    // events.
    if (unit.events.empty()) {
        html << "<p class=\"quiet\">no messages, marks or writes</p></section>\n";
        return;
    }
    bool any = false;
    // The events are walked once for messages, once for marks and once for records. That groups
    // them by kind on the card, while within a group they keep the order of the passes. The list
    // and the table are opened at their first entry, so a kind that does not occur leaves no empty
    // element.
    for (const PassEvent& item : unit.events) {
        if (Member(*item.event, "event") != "message") continue;
        if (!any) html << "<ul class=\"messages\">";
        any = true;
        Message(html, *item.event, unit, false, item.pass);
    }
    if (any) html << "</ul>";
    any = false;
    for (const PassEvent& item : unit.events) {
        const Json& event = *item.event;
        if (Member(event, "event") != "mark") continue;
        if (!any)
            html << "<table class=\"marks\"><tr><th>pass</th><th>status word "
                    "set</th><th>host</th></tr>";
        any = true;
        html << "<tr" << (Refused(event) ? " class=\"refused\"" : "") << "><td>";
        html.Text(item.pass) << "</td><td>";
        html.Text(MarkText(event)) << "</td><td>";
        const std::string outcome = OutcomeText(event);
        html.Text(outcome.empty() ? std::string("stored") : outcome) << "</td></tr>";
    }
    if (any) html << "</table>";
    for (const PassEvent& item : unit.events) {
        const Json& event = *item.event;
        const Json& kind = Member(event, "event");
        if (kind == "unit data") Record(html, item, UnitDataText(event));
        if (kind == "compiled data") Record(html, item, CompiledDataText(event));
    }
    html << "</section>\n";
}

// Writes the unit at views[at] and, by recursion, everything below it. first is the module's index
// among all indexed units, so a view's place is its unit's index less first.
void TreeRow(Html& html, const std::vector<UnitView>& views, size_t first, size_t at) {
    const UnitView& view = views[at];
    std::string classes = ProblemClasses(view.errors > 0, view.warnings > 0);
    if (view.errorsBelow) classes += " error-below";
    if (view.warningsBelow) classes += " warning-below";
    html << "<li class=\"tree-unit" << classes.c_str() << "\">";
    UnitLink(html, view);
    html << " <span class=\"kind\">";
    if (view.unit != nullptr) {
        html.Text(view.unit->kind) << "</span> <span class=\"pos\">pos "
                                   << static_cast<size_t>(view.unit->position) << "</span>";
    } else {
        html << "not in the configuration</span>";
    }
    Marks(html, view.errors, view.warnings);
    if (view.unit != nullptr) {
        const size_t self = first + at;
        bool open = false;
        // A unit's descendants follow it directly and stop before its end, so going from a child
        // to that child's end reaches the next sibling. With a unit at 10 that ends at 14 and a
        // child at 11 that ends at 13, the loop visits 11 and 13, then stops at 14; unit 12 is
        // written by the call for 11.
        for (size_t child = self + 1; child < view.unit->end;
             child = views[child - first].unit->end) {
            if (!open) html << "<ul>";
            open = true;
            TreeRow(html, views, first, child - first);
        }
        if (open) html << "</ul>";
    }
    html << "</li>";
}

// slots holds, for each event of the pass in order, the place of its unit's view.
// HtmlReportSink::Module fills it before any markup is written.
void PassSection(Html& html, const Json& pass, const std::vector<UnitView>& views,
                 const std::vector<size_t>& slots) {
    const bool skipped = pass.contains("skipped");
    const bool good = !skipped && Member(pass, "successful") == true;
    html << "<div class=\"pass-run\"><h3>";
    html.Value(Member(pass, "pass")) << "</h3><p class=\"result " << (good ? "ok" : "bad") << "\">";
    // A skipped pass shows its reason only; PassResultText is kept for passes that ran, since it
    // reads their closing message, result and return value directly.
    if (skipped) {
        html << "skipped: ";
        html.Value(pass["skipped"]);
    } else {
        html.Text(PassResultText(pass));
    }
    html << "</p>";
    // Whatever else a pass result carries, as it is.
    static const char* const kShown[] = {"pass",       "events", "skipped", "closingMessage",
                                         "successful", "result", "returned"};
    // Members outside kShown are printed under their own key. A member that gets its own place in
    // this section has to join the list, or it appears twice.
    for (const auto& [key, value] : pass.items()) {
        bool shown = false;
        for (const char* name : kShown) shown = shown || key == name;
        if (shown) continue;
        html << "<p class=\"pass-extra\">";
        html.Text(key) << ": ";
        html.Text(value.is_string() ? value.get<std::string>() : value.dump()) << "</p>";
    }
    const Json& events = Member(pass, "events");
    // The same test made HtmlReportSink::Module leave slots empty for this pass, so the list must
    // not be read past this point.
    if (!events.is_array()) {
        html << "</div>\n";
        return;
    }
    bool any = false;
    size_t n = 0;
    for (const Json& event : events) {
        // n moves on for every event, before the test for messages. Counting messages alone would
        // pair later events with the wrong units.
        const size_t slot = slots[n++];
        if (Member(event, "event") != "message") continue;
        if (!any) html << "<ol class=\"messages\">";
        any = true;
        Message(html, event, views[slot], true, "");
    }
    if (any) html << "</ol>";
    // The calls are counted ahead of the list because the summary line, which states their number,
    // is written before it.
    size_t calls = 0;
    for (const Json& event : events) calls += event.contains("call") ? 1 : 0;
    if (calls > 0) {
        html << "<details class=\"trace\"><summary>"
             << Plural(calls, "host call", "host calls").c_str() << "</summary><ol>";
        for (const Json& event : events) {
            if (!event.contains("call")) continue;
            html << "<li><code>";
            html.Value(event["call"]) << "</code></li>";
        }
        html << "</ol></details>";
    }
    html << "</div>\n";
}

}  // namespace

HtmlReportSink::HtmlReportSink(std::ostream& out, const Config& config)
    : out_(out), index_(config) {}

// Clearing after the write means that each part starts with an empty buffer, so at most one
// module's markup is held at a time.
void HtmlReportSink::Flush() {
    out_.write(html_.data(), static_cast<std::streamsize>(html_.size()));
    html_.clear();
}

// The header's values go through Value and are escaped, while the style sheet is written as it is.
// The main element stays open for the modules.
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
           "</select></label></form>\n<main id=\"modules\">\n";
    Flush();
}

void HtmlReportSink::Module(const Json& module) {
    const std::string name = ReportValue(Member(module, "module"));
    const std::vector<IndexedUnit>& units = index_.units();
    size_t first = index_.Find(name);
    size_t end = first;
    // The name must belong to a module: a sub-unit of that name would give a range that covers
    // only part of a tree.
    if (first < units.size() && units[first].level == UnitLevel::kModule) {
        end = units[first].end;
    } else {
        // An empty range at the end of the list: no index can fall inside it, so each unit the
        // events name becomes an extra view.
        first = end = units.size();
    }
    // One view per unit of the module in tree order, then one per unit the
    // events name that the module does not hold.
    std::vector<UnitView> views(end - first);
    for (size_t i = first; i < end; ++i) {
        views[i - first].unit = &units[i];
        views[i - first].name = units[i].config->name;
        // The index counts through the whole configuration, so units of different modules get
        // different anchors: the unit at index 12 is "u12" in any module. Extra units are numbered
        // "x0", "x1" and so on from a counter that the sink keeps between modules.
        views[i - first].anchor = "u" + std::to_string(i);
    }
    // Gives the place of a unit's view, and adds a view when the name is new and lies outside this
    // module. Adding can move the whole vector, so a reference to a view must not be kept across a
    // call.
    auto slotOf = [&](const std::string& unit) {
        const size_t at = index_.Find(unit);
        if (at >= first && at < end) return at - first;
        for (size_t k = end - first; k < views.size(); ++k) {
            if (views[k].name == unit) return k;
        }
        UnitView extra;
        extra.name = unit;
        extra.anchor = "x" + std::to_string(extraUnits_++);
        views.push_back(std::move(extra));
        return views.size() - 1;
    };
    // Events without a unit are given slot 0, and PassSection looks up the view of every message,
    // so there must be at least one view. The module's own name provides it.
    if (views.empty()) slotOf(name);

    ++counts_.modules;
    size_t errors = 0;
    size_t warnings = 0;
    const Json& passes = Member(module, "passes");
    static const Json kNoPasses = Json::array();
    // Both choices are lvalues of the same type, so this refers to the module's own array and
    // copies nothing.
    const Json& passList = passes.is_array() ? passes : kNoPasses;
    std::vector<std::vector<size_t>> slots(passList.size());
    for (size_t p = 0; p < passList.size(); ++p) {
        const Json& pass = passList[p];
        const std::string passName = ReportValue(Member(pass, "pass"));
        // A skipped pass counts as unsuccessful here, in the badge and in the totals.
        const bool good = !pass.contains("skipped") && Member(pass, "successful") == true;
        ++(good ? counts_.passesSuccessful : counts_.passesUnsuccessful);
        const Json& events = Member(pass, "events");
        if (!events.is_array()) continue;
        for (const Json& event : events) {
            const Json& kind = Member(event, "event");
            const Json& unit = Member(event, "unit");
            // Slot 0 is only a placeholder that keeps slots in step with the events. These events
            // join no card and no count.
            if (kind == "host call" || unit.is_null()) {
                slots[p].push_back(0);
                continue;
            }
            const size_t slot = slotOf(ReportValue(unit));
            slots[p].push_back(slot);
            // Taken only after slotOf has returned, since that call may have moved the views.
            UnitView& view = views[slot];
            view.events.push_back({&event, passName});
            // A message is counted three times over: for the unit's card, for the module's heading
            // and for the summary. A severity other than error or warning counts as info, in the
            // summary alone.
            if (kind == "message") {
                const Json& severity = Member(event, "severity");
                if (severity == "error") {
                    ++view.errors;
                    ++errors;
                    ++counts_.errors;
                } else if (severity == "warning") {
                    ++view.warnings;
                    ++warnings;
                    ++counts_.warnings;
                } else {
                    ++counts_.infos;
                }
            } else if (Refused(event)) {
                ++counts_.writesRefused;
            } else if (kind == "unit data" || kind == "compiled data") {
                ++counts_.recordsWritten;
            }
        }
    }
    // Problems below a unit, from the sub-units up (tree order puts every
    // unit before its descendants).
    for (size_t k = end - first; k-- > 0;) {
        UnitView& view = views[k];
        view.errorsBelow = view.errorsBelow || view.errors > 0;
        view.warningsBelow = view.warningsBelow || view.warnings > 0;
        // The parent is an index among all units, hence the subtraction of first below. A unit
        // that is its own parent has nothing above it to tell.
        const size_t parent = view.unit->parent;
        if (parent != first + k) {
            views[parent - first].errorsBelow |= view.errorsBelow;
            views[parent - first].warningsBelow |= view.warningsBelow;
        }
    }

    // The counter has already been raised, so the first module is "m1". The same anchor goes into
    // problems_ for the links in the summary.
    const std::string anchor = "m" + std::to_string(counts_.modules);
    if (errors > 0 || warnings > 0) problems_.push_back({anchor, name, errors, warnings});
    // Modules 1 to 16 are open; from the 17th on they are folded.
    const bool open = counts_.modules <= kModulesWrittenOpen;
    Html html(&html_);
    html << "<details class=\"module" << ProblemClasses(errors > 0, warnings > 0).c_str()
         << "\" id=\"" << anchor.c_str() << "\" data-name=\"";
    html.Text(name) << "\"" << (open ? " open" : "") << "><summary><span class=\"module-name\">";
    html.Text(name) << "</span>";
    Marks(html, errors, warnings);
    for (const Json& pass : passList) {
        const bool good = !pass.contains("skipped") && Member(pass, "successful") == true;
        html << " <span class=\"pass-badge " << (good ? "ok" : "bad") << "\">";
        html.Value(Member(pass, "pass")) << (good                       ? " successful"
                                             : pass.contains("skipped") ? " skipped"
                                                                        : " unsuccessful")
                                         << "</span>";
    }
    html << "</summary>\n";
    // The content holds no "<" but those of its own elements (all text is
    // escaped) and no script or comment, so as the text of a script element
    // it cannot end that element early.
    html << (open ? "<div class=\"module-body\">" : "<script type=\"text/html\" class=\"lazy\">");
    html << "<nav class=\"tree\"><ul>";
    // Slot 0 is the module itself when the configuration holds it, and the recursion reaches the
    // rest of its units from there. Extra views have no place in that tree and get a list of their
    // own.
    if (end > first) TreeRow(html, views, first, 0);
    html << "</ul>";
    if (views.size() > end - first) {
        html << "<p class=\"quiet\">named in the report, not in the configuration:</p><ul>";
        for (size_t k = end - first; k < views.size(); ++k) TreeRow(html, views, first, k);
        html << "</ul>";
    }
    html << "</nav>\n<div class=\"module-details\"><section class=\"passes\">\n";
    for (size_t p = 0; p < passList.size(); ++p) PassSection(html, passList[p], views, slots[p]);
    html << "</section>\n";
    // Every view gets a card, extra ones included, so each link in the tree and in the passes has
    // its target.
    for (const UnitView& view : views) UnitCard(html, view);
    html << "</div>" << (open ? "</div>" : "</script>") << "</details>\n";
    Flush();
}

void HtmlReportSink::End(const Json& footer) {
    Html html(&html_);
    // The verdict is taken from the footer and not worked out from the counts listed below it.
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
    // The labels are literals written as markup, so a new one must not hold characters that need
    // escaping.
    for (const auto& [label, count] : rows) {
        html << "<div><dt>" << label << "</dt><dd>" << count << "</dd></div>";
    }
    html << "</dl><h3>Modules with errors or warnings</h3>";
    if (problems_.empty()) {
        html << "<p class=\"quiet\">none</p>";
    } else {
        html << "<ul class=\"problems\">";
        for (const ProblemModule& module : problems_) {
            // Points at the module's details element, which is real markup even when its content
            // is folded away, so the link works for every module.
            html << "<li><a href=\"#" << module.anchor.c_str() << "\">";
            html.Text(module.name) << "</a>";
            Marks(html, module.errors, module.warnings);
            html << "</li>";
        }
        html << "</ul>";
    }
    // The script comes last, so that every element above it is already in the document when it
    // runs.
    html << "</section>\n<script>\n" << kReportPageScript << "</script>\n</body>\n</html>\n";
    Flush();
}

}  // namespace host
