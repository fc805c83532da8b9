/*
 * Runs one module at a time through a single shared tree. Run first calls Finish, which keeps the
 * earlier results if asked and only then releases the tree they are read from.
 */
#include "tools/host/run/module_runner.h"

#include "tools/host/config/config_tree.h"

namespace host {

ModuleRunner::ModuleRunner(ModuleSource* source, bool keepResults)
    : source_(source), keepResults_(keepResults) {
    source_->AddFaults(&host_);
}

const std::vector<PassRun>& ModuleRunner::Run(size_t index, Command command, IPhConfigRK* config,
                                              UnitConfig* units) {
    Finish();
    UnitConfig unit;
    if (keepResults_) {
        source_->Unpack(index, &unit);
    } else {
        source_->Take(index, &unit);
    }
    // Copied before the move into the tree, which takes values out of unit; afterwards the
    // caller's copy would be incomplete.
    if (units != nullptr) *units = unit;
    index_ = index;
    module_ = MoveModuleIntoTree(&unit, index, &tree_);
    unit = UnitConfig();
    passes_ = RunModule(command, module_, config, &host_);
    return passes_;
}

void ModuleRunner::Finish() {
    if (module_ == 0) return;
    if (keepResults_) source_->KeepResults(index_, tree_, module_);
    host_.ClearLog();
    tree_.Release();
    module_ = 0;
    passes_.clear();
}

}  // namespace host
