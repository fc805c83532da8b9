// A configuration as one side of a diff, run through the plug-in a module at
// a time exactly as run --json runs it, by the same pieces: the file read
// once and checked (ModuleSource; its warnings said as run says them), then,
// as each module is pulled, its passes run with the file's faults
// (ModuleRunner), its report made and the module released. The places of its
// sub-units come from the module as the file gives it.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tools/activation/activation.h"
#include "tools/host/cli/diff/module_source.h"
#include "tools/host/config/config_model.h"
#include "tools/host/report/report.h"
#include "tools/host/run/module_runner.h"
#include "tools/host/run/module_source.h"

namespace host::diff {

// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
class ConfigSide final : public ModuleSource {
  public:
    // Reads the file ("-": in) a module at a time; false when it is not a
    // good configuration (PrintErrors says why).
    bool Read(const std::string& file, std::istream& in);
    void PrintErrors(std::ostream& err) const;
    // After a good Read: says the warnings on err, hands the faults to the
    // host and activates the plug-in from module (empty: the registered
    // class). kExitSuccess, or kExitNoPlugin said on err.
    int Start(const std::string& module, std::ostream& err);

    const char* kind() const override { return "configuration"; }
    const Json& plugin() const override { return plugin_; }
    // Throws std::bad_alloc when memory ran out inside a host call, as run
    // does.
    Pulled Next(SideModule* module) override;
    // Next never fails: memory that runs out is the one failure.
    int status() const override;

  private:
    std::string file_;
    host::ModuleSource source_;
    // The runner's host outlives the plug-in object, which borrows it.
    std::optional<ModuleRunner> runner_;
    ReportInput input_;
    std::unique_ptr<ActivePlugin> active_;
    Json plugin_;
    size_t next_ = 0;
    UnitConfig units_;  // the module run last, as the file gives it; reused
};

}  // namespace host::diff
