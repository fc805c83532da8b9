// The report as one self-contained HTML page: a summary, the unit tree of
// each module with a mark on every unit that got an error or a warning, and
// per unit its messages, marks, unit data and compiled records decoded.
//
// The page is written as the report's events arrive, module by module; the
// sink keeps only the counts of the summary and the modules that got errors
// or warnings, and writes the summary last (the page's style puts it first).
// Modules past the first few are written folded, their content as inert text
// that the page's script turns into markup when the module is unfolded, so
// that a plant of a thousand modules opens at once.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/report/html/repeat_folding.h"
#include "tools/host/report/report_sink.h"
#include "tools/host/report/html/report_html_parts.h"
#include "tools/host/report/html/report_units.h"

namespace host {

class HtmlReportSink : public ReportSink {
  public:
    // Borrows out, which must outlive the sink. Each module's units come
    // with its passes (ModuleRun::units); a module handed without them shows
    // only the units its events name.
    explicit HtmlReportSink(std::ostream& out);
    // The same, the units of modules handed as entries alone (Module) found
    // in config, which is borrowed and must outlive the sink.
    HtmlReportSink(std::ostream& out, const Config& config);

    void Begin(const Json& header) override;
    void Module(const Json& module) override;
    void ModulePasses(const ModuleRun& module) override;
    void End(const Json& footer) override;

  private:
    struct Counts {
        size_t modules = 0;
        size_t passesSuccessful = 0;
        size_t passesUnsuccessful = 0;
        size_t errors = 0;
        size_t warnings = 0;
        size_t infos = 0;
        size_t recordsWritten = 0;
        size_t writesRefused = 0;
    };
    struct ProblemModule {
        std::string anchor;
        std::string name;
        size_t errors = 0;
        size_t warnings = 0;
    };

    void Flush();
    // The module's part of the page, its units found in index.
    void WriteModule(const Json& module, const UnitIndex& index);
    // Each event of the passes given the slot of its unit's view (0 where it
    // names none), counted in the summary and on its unit's view; the
    // module's errors and warnings are added up.
    std::vector<std::vector<size_t>> PlaceEvents(
        const Json& passList, std::vector<UnitView>* views,
        const std::function<size_t(const std::string&)>& slotOf, size_t* errors, size_t* warnings);

    std::ostream& out_;
    UnitIndex index_;     // of the configuration given, if one was
    std::string html_;    // the part of the page not yet written out
    std::string folded_;  // a folded module's content, before its repeats are folded
    RepeatFolder folder_;
    Counts counts_;
    std::vector<ProblemModule> problems_;
    size_t extraUnits_ = 0;  // anchors for units the configuration does not hold
};

}  // namespace host
