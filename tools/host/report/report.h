// The report of a run: per module and pass, in the order they happened, the
// messages, the units marked, the unit data and compiled data written, then
// the pass's result. It is made one module at a time, right after the
// module's passes, handed to the report sinks and dropped, so that a plant of
// any size costs the memory of one module's report.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/host/config/config_checks.h"
#include "tools/host/config/config_model.h"
#include "tools/host/json/json_out.h"
#include "tools/host/json/json_value.h"
#include "tools/host/run/session.h"
#include "tools/unittree/tree_host.h"

namespace host {

// The JSON report's "formatVersion": raised whenever a field changes its
// meaning or type or goes away (docs/report.schema.json describes it).
constexpr int kReportFormatVersion = 1;

struct PluginIdentity {
    std::string vendor, name, version;
};

// The Json it holds may throw from its destructor (nlohmann::json flattens
// nested values into a vector there); a failed allocation at that point ends
// the program whatever this struct does.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ReportInput {
    const unittree::TreeHost* host = nullptr;
    bool trace = false;  // every host call, not only those that write or report
    // Where a module's entry is made as a tree of values for the sinks that
    // read it so (ModuleRun::report): each module's over the one before, in
    // place, as a plant's modules are mostly of a few shapes. It belongs to
    // the run as its inputs do; one module's ModuleRun reads it at a time.
    mutable Json moduleTree;
};

// The report's header: {"command": ..., "plugin": {...}, "warnings": [...]};
// command is "run", "analyze" or "compile"; warnings are the configuration's
// (each {"path", "unit", "text"}), in file order.
Json ReportHeader(const std::string& command, const PluginIdentity& plugin,
                  const std::vector<ConfigWarning>& warnings);
// One module's entry, {"module": NAME, "passes": [...]}, from its passes,
// whose host calls the host still holds.
void WriteModuleReport(JsonOut& out, const ReportInput& input, const std::vector<PassRun>& passes);
// The same as a tree of values.
Json ModuleReport(const ReportInput& input, const std::vector<PassRun>& passes);

// A module's units as the configuration gives them, for a sink that shows
// them beside the report (the HTML page): the module, its index among the
// file's modules and where its unit stands among all the file's units,
// depth first.
struct ModuleUnits {
    const UnitConfig* module = nullptr;  // borrowed
    size_t index = 0;
    size_t firstUnit = 0;
};

// A module's passes as the report sinks get them: a sink that prints JSON
// writes the entry straight from the passes; the others read it as a tree
// of values, made once, when it is first asked for, in the input's
// moduleTree. The module's units come with them when the caller has them.
class ModuleRun {
  public:
    ModuleRun(const ReportInput& input, const std::vector<PassRun>& passes,
              const ModuleUnits* units = nullptr)
        : input_(input), passes_(passes), units_(units) {}
    void Write(JsonOut& out) const { WriteModuleReport(out, input_, passes_); }
    const Json& report() const;
    // Borrowed; null when the caller has not given them.
    const ModuleUnits* units() const { return units_; }

  private:
    const ReportInput& input_;
    const std::vector<PassRun>& passes_;
    const ModuleUnits* units_;
    mutable bool made_ = false;
};
// The report's footer: {"successful": ...}.
Json ReportFooter(bool successful);

// True when every pass of the report closed successfully.
bool AllSuccessful(const std::vector<PassRun>& passes);

}  // namespace host
