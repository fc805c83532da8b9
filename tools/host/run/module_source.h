// The modules of a configuration, read once and handed out one at a time.
//
// A file, a pipe or standard input is read in parts, front to back, and
// checked whole (errors, the warnings of what the plug-in will refuse, in
// file order, the faults and the units' names) while each module is packed
// into a block of its own as soon as it is read (PackedModules), about a
// quarter of its compact text. Callers then pull the modules by index, unpacked one at
// a time, so that no more than one module is held as a model at once; two
// sources can be pulled from side by side.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "tools/host/config/config_checks.h"
#include "tools/host/config/config_loader.h"
#include "tools/host/config/config_model.h"
#include "tools/host/config/packed_modules.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace host {

// The configuration file name that stands for standard input, and the name
// that messages give it.
constexpr const char kStandardInput[] = "-";
constexpr const char kStandardInputName[] = "<stdin>";

// The file's name as messages show it.
std::string ShownName(const std::string& file);

// Modules, channels and sub-units: the three levels a configuration has.
struct UnitCounts {
    size_t modules = 0;
    size_t channels = 0;
    size_t subUnits = 0;
};

class ModuleSource {
  public:
    // What the source keeps of each module once it is checked: the module
    // packed, or only its counts (a check of the file that runs nothing).
    enum class Keep { kModules, kCounts };

    // Reads the configuration file ("-": in, named "<stdin>" in messages)
    // once, to its end, in place of what an earlier read kept. False when it
    // has errors (errors() says them); the source then holds no module.
    bool Read(const std::string& file, std::istream& in, Keep keep);

    const std::vector<ConfigError>& errors() const { return loaded_.errors; }
    // The warnings in file order, and the faults; the comment and schema.
    const std::vector<ConfigWarning>& warnings() const { return warnings_; }
    void DropWarnings() { warnings_ = std::vector<ConfigWarning>(); }
    const std::vector<FaultConfig>& faults() const { return loaded_.config.faults; }
    const std::string& comment() const { return loaded_.config.comment; }
    const std::string& schema() const { return loaded_.config.schema; }
    const UnitCounts& counts() const { return counts_; }

    // The faults to host, their units named by the ids the modules get in
    // the tree; the units' names, which only they need, are dropped.
    void AddFaults(unittree::TreeHost* host);

    size_t size() const { return modules_.size(); }
    // Where the index-th module's unit stands among all the file's units,
    // depth first, counting from 0.
    size_t FirstUnit(size_t index) const { return firstUnits_[index]; }
    // The index-th module, with the results kept for it, into module (which
    // may hold an earlier one, whose room it reuses); Take releases its blocks.
    void Unpack(size_t index, UnitConfig* module) const { modules_.Unpack(index, module); }
    void Take(size_t index, UnitConfig* module) { modules_.Take(index, module); }
    // What the passes left of the index-th module in tree, whose root is
    // module there, kept to be unpacked with it.
    void KeepResults(size_t index, const unittree::UnitTree& tree, UnitId module) {
        modules_.KeepResults(index, tree, module);
    }

  private:
    void OnModule(UnitConfig& module, size_t index, Keep keep);

    LoadResult loaded_;  // errors, faults, comment, schema and units' names; no modules
    std::vector<ConfigWarning> warnings_;
    UnitCounts counts_;
    size_t units_ = 0;  // units read so far
    std::vector<size_t> firstUnits_;
    PackedModules modules_;
};

}  // namespace host
