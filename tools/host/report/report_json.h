// The report as JSON, written as it is produced: the header's members, the
// "modules" array one element at a time, then the footer's members. The
// bytes are those that printing the whole report at once with an indent of
// two would give.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/host/report/report_sink.h"

namespace host {

class JsonReportSink : public ReportSink {
  public:
    explicit JsonReportSink(std::ostream& out) : out_(out) {}

    void Begin(const Json& header) override;
    void Module(const Json& module) override;
    // Written straight from the passes, without the tree of values.
    void ModulePasses(const ModuleRun& module) override;
    void End(const Json& footer) override;

  private:
    std::ostream& out_;
    size_t modules_ = 0;
    std::string text_;
};

}  // namespace host
