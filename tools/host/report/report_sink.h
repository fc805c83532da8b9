// Where a report goes while it is produced. The report is a sequence of
// events: one header, then one object per module in the order the modules
// were run, then one footer. Every view of the report (text, JSON, HTML) is a
// sink fed from the same events, so the views cannot drift apart, and none of
// them needs the whole report at once.
#pragma once

#include "tools/host/json/json_value.h"
#include "tools/host/report/report.h"

namespace host {

class ReportSink {
  public:
    virtual ~ReportSink() = default;
    // {"command": ..., "plugin": {"vendor", "name", "version"}}
    virtual void Begin(const Json& header) = 0;
    // One element of the JSON report's "modules" array:
    // {"module": NAME, "passes": [...]}
    virtual void Module(const Json& module) = 0;
    // The same from the module's passes: as the tree of values, unless the
    // sink writes the entry straight.
    virtual void ModulePasses(const ModuleRun& module) { Module(module.report()); }
    // {"successful": bool}
    virtual void End(const Json& footer) = 0;
};

}  // namespace host
