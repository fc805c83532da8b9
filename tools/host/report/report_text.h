// The report as people read it, written module by module from the same
// events as the JSON report, so that both always say the same.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/host/report/report_sink.h"

namespace host {

class TextReportSink : public ReportSink {
  public:
    explicit TextReportSink(std::ostream& out) : out_(out) {}

    void Begin(const Json& header) override;
    void Module(const Json& module) override;
    // The summary counts the passes of every module seen.
    void End(const Json& footer) override;

  private:
    std::ostream& out_;
    size_t passes_ = 0;
    size_t successful_ = 0;
    // A module's text and a line of it, kept for their room.
    std::string text_;
    std::string line_;
};

}  // namespace host
