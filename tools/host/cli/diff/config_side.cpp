/*
 * Runs one side of a comparison: the modules of one configuration go through an activated plug-in
 * and come back as reports, one per call. Read must come first, then Start, and Next only after
 * Start has returned kExitSuccess, since it uses the runner and the plug-in made there.
 */
#include "tools/host/cli/diff/config_side.h"

#include <new>
#include <vector>

#include "tools/host/cli/host_app.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/report_fields.h"
#include "tools/host/run/session.h"

namespace host::diff {

namespace {

constexpr char kProgram[] = "nx640-host";

// Maps each unit's name to its channel and its position there, counted from 0: the second unit of
// a channel gets 1.
ModulePlaces PlacesOf(const UnitConfig& module) {
    ModulePlaces places;
    for (const UnitConfig& channel : module.children) {
        for (size_t at = 0; at < channel.children.size(); ++at) {
            places.emplace(channel.children[at].name, UnitPlace{channel.name, at});
        }
    }
    return places;
}

}  // namespace

bool ConfigSide::Read(const std::string& file, std::istream& in) {
    file_ = file;
    return source_.Read(file, in, host::ModuleSource::Keep::kModules);
}

void ConfigSide::PrintErrors(std::ostream& err) const {
    for (const ConfigError& error : source_.errors()) {
        err << kProgram << ": " << error.Text() << "\n";
    }
}

int ConfigSide::Start(const std::string& module, std::ostream& err) {
    for (const ConfigWarning& warning : source_.warnings()) {
        err << kProgram << ": " << warning.Text(ShownName(file_)) << "\n";
    }
    source_.DropWarnings();
    runner_.emplace(&source_, false);
    // Points into the runner, so it can be set only once emplace has built it.
    input_.host = &runner_->host();
    std::string error;
    active_ = ActivePlugin::Activate(module, runner_->host().host(), &error);
    if (active_ == nullptr) {
        err << kProgram << ": " << Printable("the plug-in could not be activated: " + error)
            << "\n";
        return kExitNoPlugin;
    }
    // As the report's header names it.
    plugin_ =
        Member(ReportHeader("run", {active_->vendor(), active_->name(), active_->version()}, {}),
               "plugin");
    return kExitSuccess;
}

int ConfigSide::status() const { return kExitSuccess; }

// Hands out the next module's places and report, or kEnd when all have run. The report is built
// from passes, a reference to the runner's result, before Finish is called.
Pulled ConfigSide::Next(SideModule* module) {
    if (next_ == runner_->size()) return Pulled::kEnd;
    const std::vector<PassRun>& passes =
        runner_->Run(next_, Command::kRun, active_->config(), &units_);
    ++next_;
    // Memory ran out inside a host call, where it could only be answered
    // with an error: the run cannot be reported as it happened.
    if (runner_->host().outOfMemory()) throw std::bad_alloc();
    module->places = PlacesOf(units_);
    module->report = ModuleReport(input_, passes);
    runner_->Finish();
    return Pulled::kModule;
}

}  // namespace host::diff
