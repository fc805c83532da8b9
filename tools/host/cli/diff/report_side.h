// A report that run --json wrote as one side of a diff: indexed once (see
// report_index.h), then each module parsed from its own bytes when it is
// pulled. A report on standard input is held as the text it was read as.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "tools/host/cli/diff/module_source.h"
#include "tools/host/cli/diff/report_index.h"

namespace host::diff {

// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
class ReportSide final : public ModuleSource {
  public:
    // what ("OLD", "NEW") and file name the side in messages on err. The
    // bytes are the file's, or text when file is "-".
    ReportSide(const char* what, std::string file, std::string text, std::ostream& err)
        : what_(what), file_(std::move(file)), text_(std::move(text)), err_(err) {}

    // Checks what the index found and opens the bytes: kExitSuccess, or
    // kExitBadInput (said on err) for a report of another format version or
    // one that is not JSON or has no modules.
    int Open(ReportIndex index);

    const char* kind() const override { return "report"; }
    const Json& plugin() const override { return plugin_; }
    Pulled Next(SideModule* module) override;
    int status() const override;

  private:
    void Fail(const std::string& text) const;
    // The bytes of range into bytes_; false when they cannot be read.
    bool Read(const ByteRange& range);

    const char* what_;
    std::string file_;
    std::string text_;  // standard input's
    std::ostream& err_;
    std::ifstream in_;
    ReportIndex index_;
    size_t next_ = 0;
    std::string bytes_;  // the element being parsed, which keeps its room
    Json plugin_;
};

}  // namespace host::diff
