// The report of a run: per module and pass, in the order they happened, the
// messages, the units marked, the unit data and compiled data written, then
// the pass's result. It is made one module at a time, right after the
// module's passes, handed to the report sinks and dropped, so that a plant of
// any size costs the memory of one module's report.
#pragma once

#include <string>
#include <vector>

#include "tools/host/json_value.h"
#include "tools/host/session.h"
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

// The report's header: {"command": ..., "plugin": {...}}; command is "run",
// "analyze" or "compile".
Json ReportHeader(const std::string& command, const PluginIdentity& plugin);
// One module's entry, {"module": NAME, "passes": [...]}, from its passes,
// whose host calls the host still holds.
Json ModuleReport(const ReportInput& input, const std::vector<PassRun>& passes);
// The report's footer: {"successful": ...}.
Json ReportFooter(bool successful);

// True when every pass of the report closed successfully.
bool AllSuccessful(const std::vector<PassRun>& passes);

}  // namespace host
