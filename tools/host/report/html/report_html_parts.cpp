/*
 * Writes a module's markup from views filled beforehand: rows of the unit tree, a section per pass
 * and a card per unit. A message on a unit shows twice, in its pass's section with a link to the
 * unit and on the unit's card with the pass's name; the link uses the view's anchor, which
 * UnitCard writes as the card's id. Lists and tables are opened at the first entry that belongs in
 * them, so empty ones leave no markup. The functions keep nothing between calls and only append to
 * the string behind Html.
 */
#include "tools/host/report/html/report_html_parts.h"

namespace host {

// Only 1 takes the singular: 0 gives "0 errors", 1 gives "1 error".
std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void Marks(Html& html, size_t errors, size_t warnings) {
    if (errors > 0)
        html << " <span class=\"mark error\">" << Plural(errors, "error", "errors").c_str()
             << "</span>";
    if (warnings > 0) {
        html << " <span class=\"mark warning\">" << Plural(warnings, "warning", "warnings").c_str()
             << "</span>";
    }
}

std::string ProblemClasses(bool errors, bool warnings) {
    // Each class brings its own leading space, so the result can directly follow another class
    // name, as in "module has-error".
    std::string classes;
    if (errors) classes += " has-error";
    if (warnings) classes += " has-warning";
    return classes;
}

// Only a JSON false counts; null or another value does not make an event refused.
bool Refused(const Json& event) { return Member(event, "stored") == false; }

namespace {

void UnitLink(Html& html, const UnitView& unit) {
    html << "<a class=\"unit-link\" href=\"#" << unit.anchor.c_str() << "\">";
    html.Isolated(unit.name) << "</a>";
}

// severity, unit (a link to its card when withLink), number, text, and
// values that are not the usual ones.
void Message(Html& html, const Json& event, const UnitView& unit, bool withLink,
             const std::string& pass) {
    const std::string severity = ReportValue(Member(event, "severity"));
    // The severity serves as class and as label. The page's style colours by the class, and its
    // "errors only" filter hides messages that lack the class error.
    html << "<li class=\"msg ";
    html.Text(severity) << "\"><span class=\"sev\">";
    html.Text(severity) << "</span> ";
    // A pass's list has to say which unit is meant, a unit's card which pass. With a link, pass is
    // not read.
    if (withLink) {
        UnitLink(html, unit);
        html << " ";
    } else {
        html << "<span class=\"pass-name\">";
        html.Text(pass) << "</span> ";
    }
    html << "<span class=\"num\">#";
    html.Text(MessageNumberText(event)) << "</span> <span class=\"text\">";
    html.Value(Member(event, "text")) << "</span>";
    const std::string values = MessageValuesText(event);
    if (!values.empty()) {
        html << " <span class=\"values\">";
        html.Text("(" + values + ")") << "</span>";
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
        // The page's style lets text of this class break anywhere, so a long value cannot widen
        // the table.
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

void Record(Html& html, const PassEvent& item, const std::string& what) {
    const Json& event = *item.event;
    html << "<div class=\"record" << (Refused(event) ? " refused" : "") << "\"><h4>";
    html.Value(Member(event, "event")) << ": ";
    html.Text(what) << " <span class=\"pass-name\">";
    html.Text(item.pass) << "</span></h4>";
    const Json& decoded = Member(event, "decoded");
    // Without a decoded object the record still gets its heading and its outcome.
    if (decoded.is_object()) Fields(html, RecordFields(decoded));
    Outcome(html, event);
    html << "</div>";
}

}  // namespace

void UnitCard(Html& html, const UnitView& unit) {
    html << "<section class=\"unit" << ProblemClasses(unit.errors > 0, unit.warnings > 0).c_str()
         << "\" id=\"" << unit.anchor.c_str() << "\"><h3><span class=\"unit-name\">";
    html.Isolated(unit.name) << "</span>";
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
        html.Isolated(unit.unit->config->comment) << "</p>";
    }
    if (unit.events.empty()) {
        html << "<p class=\"quiet\">no messages, marks or writes</p></section>\n";
        return;
    }
    // The events are gone through once per group, which puts messages first, then marks, then
    // records, each in order of arrival. any tells whether the group's list is open and is reset
    // for the next group.
    bool any = false;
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
        // Each record is a block of its own, so no list is opened; unit data and compiled records
        // stay mixed as they came.
        if (kind == "unit data") Record(html, item, UnitDataText(event));
        if (kind == "compiled data") Record(html, item, CompiledDataText(event));
    }
    html << "</section>\n";
}

void TreeRow(Html& html, const std::vector<UnitView>& views, size_t first, size_t at) {
    const UnitView& view = views[at];
    // These classes come from the unit's own counts, the two below from flags that
    // MarkProblemsBelow must have set already. The "errors only" filter goes by error-below, which
    // keeps the rows above a unit with an error in view.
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
        // self and child count in the index, places in views from first. A unit's end is the place
        // after its last descendant, so going from end to end visits direct children only: for
        // unit 10 with end 15 and children 11 (end 13) and 13 (end 15), the loop takes 11, then
        // 13, and stops.
        const size_t self = first + at;
        bool open = false;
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

void PassSection(Html& html, const Json& pass, const std::vector<UnitView>& views,
                 const std::vector<size_t>& slots) {
    const bool skipped = pass.contains("skipped");
    const bool good = !skipped && Member(pass, "successful") == true;
    html << "<div class=\"pass-run\"><h3>";
    html.Value(Member(pass, "pass")) << "</h3><p class=\"result " << (good ? "ok" : "bad") << "\">";
    if (skipped) {
        html << "skipped: ";
        // Reading a key of a const JSON object requires that the key exists, which the test for
        // skipped ensures.
        html.Value(pass["skipped"]);
    } else {
        html.Text(PassResultText(pass));
    }
    html << "</p>";
    // Whatever else a pass result carries, as it is.
    static const char* const kShown[] = {"pass",       "events", "skipped",  "closingMessage",
                                         "successful", "result", "returned", "failedCall"};
    // Keys in kShown are passed over and others get a line each, so a key that is given markup of
    // its own has to be added there.
    for (const auto& [key, value] : pass.items()) {
        bool shown = false;
        for (const char* name : kShown) shown = shown || key == name;
        if (shown) continue;
        html << "<p class=\"pass-extra\">";
        html.Text(key) << ": ";
        // A string is printed bare, since dump would put it in quotes; a list such as [1,2] is
        // printed as JSON.
        html.Isolated(value.is_string() ? value.get<std::string>() : value.dump()) << "</p>";
    }
    const Json& events = Member(pass, "events");
    if (!events.is_array()) {
        html << "</div>\n";
        return;
    }
    bool any = false;
    size_t n = 0;
    for (const Json& event : events) {
        // n moves on for every event, including those passed over on the next line, because slots
        // has an entry for each. Moving it only for messages would link them to the wrong units.
        const size_t slot = slots[n++];
        if (Member(event, "event") != "message") continue;
        if (!any) html << "<ol class=\"messages\">";
        any = true;
        Message(html, event, views[slot], true, "");
    }
    if (any) html << "</ol>";
    size_t calls = 0;
    // Counted ahead, because the number is written before the list. What decides is the key
    // "call", not the kind of event.
    for (const Json& event : events) calls += event.contains("call") ? 1 : 0;
    if (calls > 0) {
        html << "<details class=\"trace\"><summary>"
             << Plural(calls, "host call", "host calls").c_str() << "</summary><ol>";
        for (const Json& event : events) {
            if (!event.contains("call")) continue;
            html << "<li><code>";
            html.Isolated(ReportValue(event["call"])) << "</code></li>";
        }
        html << "</ol></details>";
    }
    html << "</div>\n";
}

}  // namespace host
