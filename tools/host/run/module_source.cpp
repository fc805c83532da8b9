#include "tools/host/run/module_source.h"

#include <utility>

#include "tools/host/config/config_tree.h"

namespace host {

namespace {

// The unit and every unit below it.
size_t UnitsIn(const UnitConfig& unit) {
    size_t units = 1;
    for (const UnitConfig& child : unit.children) units += UnitsIn(child);
    return units;
}

void Count(const UnitConfig& module, UnitCounts* counts) {
    ++counts->modules;
    for (const UnitConfig& channel : module.children) {
        ++counts->channels;
        counts->subUnits += channel.children.size();
    }
}

}  // namespace

std::string ShownName(const std::string& file) {
    return file == kStandardInput ? kStandardInputName : file;
}

void ModuleSource::OnModule(UnitConfig& module, size_t index, Keep keep) {
    for (ConfigWarning& warning : CheckModule(module, index)) {
        warnings_.push_back(std::move(warning));
    }
    Count(module, &counts_);
    if (keep == Keep::kModules) {
        firstUnits_.push_back(units_);
        modules_.Add(module);
    }
    units_ += UnitsIn(module);
    // The reader looks at the module no more: its memory goes now.
    module = UnitConfig();
}

bool ModuleSource::Read(const std::string& file, std::istream& in, Keep keep) {
    *this = ModuleSource();  // nothing of an earlier read
    const auto onModule = [&](UnitConfig& module, size_t index) { OnModule(module, index, keep); };
    loaded_ = file == kStandardInput
                  ? LoadConfigStream(in, kStandardInputName, onModule, "cannot read standard input")
                  : LoadConfigFile(file, onModule);
    if (loaded_.ok()) return true;
    // What was read before the error is no configuration to run.
    std::vector<ConfigError> errors = std::move(loaded_.errors);
    *this = ModuleSource();
    loaded_.errors = std::move(errors);
    return false;
}

void ModuleSource::AddFaults(unittree::TreeHost* host) {
    AddFaultsByOrder(loaded_.config.faults, loaded_.unitNames, host);
    loaded_.unitNames = NameList();
}

}  // namespace host
