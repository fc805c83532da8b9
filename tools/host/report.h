// The report of a run: per module and pass, in the order they happened, the
// messages, the units marked, the unit data and compiled data written, then
// the pass's result. Built once as JSON; the text form is rendered from it.
#pragma once

#include <string>
#include <vector>

#include "tools/host/located_json.h"
#include "tools/host/session.h"
#include "tools/unittree/tree_host.h"

namespace host {

struct PluginIdentity {
    std::string vendor, name, version;
};

struct ReportInput {
    std::string command;  // "run", "analyze", "compile"
    PluginIdentity plugin;
    const std::vector<PassRun>* passes = nullptr;
    const unittree::TreeHost* host = nullptr;
    bool trace = false;  // every host call, not only those that write or report
};

Json BuildReport(const ReportInput& input);
std::string ReportText(const Json& report);

// True when every pass of the report closed successfully.
bool AllSuccessful(const std::vector<PassRun>& passes);

}  // namespace host
