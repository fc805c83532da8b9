// The report of a run: per module and pass, in the order they happened, the
// messages, the units marked, the unit data and compiled data written, then
// the pass's result. It is made one module at a time, right after the
// module's passes, handed to the report sinks and dropped, so that a plant of
// any size costs the memory of one module's report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/host/config/config_checks.h"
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

struct ReportInput {
    const unittree::TreeHost* host = nullptr;
    bool trace = false;  // every host call, not only those that write or report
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

// A module's passes as the report sinks get them: a sink that prints JSON
// writes the entry straight from the passes; the others read it as a tree
// of values, made once, when it is first asked for.
class ModuleRun {
  public:
    ModuleRun(const ReportInput& input, const std::vector<PassRun>& passes)
        : input_(input), passes_(passes) {}
    void Write(JsonOut& out) const { WriteModuleReport(out, input_, passes_); }
    const Json& report() const;

  private:
    const ReportInput& input_;
    const std::vector<PassRun>& passes_;
    mutable std::optional<Json> report_;
};
// The report's footer: {"successful": ...}.
Json ReportFooter(bool successful);

// True when every pass of the report closed successfully.
bool AllSuccessful(const std::vector<PassRun>& passes);

}  // namespace host
