// The pieces of one module's part of the HTML report page: the unit tree,
// the passes with their messages and a card per unit. Everything written is
// built with Html, which escapes all text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/report/html/html_text.h"
#include "tools/host/report/report_fields.h"
#include "tools/host/report/html/report_units.h"

namespace host {

// An event of the report and the pass it came in.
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

// Appends to a string: markup of the page's own as it is, text (anything
// from the report or the configuration) escaped.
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
    // User text (a name, a comment, anything the configuration or a host
    // call gave), escaped and isolated in <bdi>: a right-to-left override in
    // it then ends with it and cannot turn the page's own text after it
    // around. Element content only, never an attribute.
    Html& Isolated(std::string_view text) {
        out_ += "<bdi>";
        AppendHtml(&out_, text);
        out_ += "</bdi>";
        return *this;
    }

  private:
    std::string& out_;
};

std::string Plural(size_t count, const char* one, const char* many);
// " has-error has-warning", as far as they apply.
std::string ProblemClasses(bool errors, bool warnings);
// "2 errors", "1 warning" marks, those that are not 0.
void Marks(Html& html, size_t errors, size_t warnings);
// True when the host did not keep what an event wrote.
bool Refused(const Json& event);

// The tree row of views[at] and, below it, those of its children; views
// holds the module's units in tree order, views[0] being unit first of the
// index.
void TreeRow(Html& html, const std::vector<UnitView>& views, size_t first, size_t at);
// A pass: its result, whatever else it carries, its messages (each linking
// to its unit's card) and, with a trace, its host calls. slots[n] is the view
// of the pass's event n.
void PassSection(Html& html, const Json& pass, const std::vector<UnitView>& views,
                 const std::vector<size_t>& slots);
// A unit's card: its messages, the status words set, its unit data and
// compiled records with their fields.
void UnitCard(Html& html, const UnitView& unit);

}  // namespace host
