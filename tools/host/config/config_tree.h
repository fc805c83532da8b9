// From a configuration to the host's unit tree and faults, and from the tree
// after the passes back to a configuration (for --save).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/name_list.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace host {

// Adds the configuration's units to tree (modules as roots, in file order;
// ids in file order, depth first) and its faults to the host.
void BuildTree(const Config& config, unittree::UnitTree* tree, unittree::TreeHost* host);
// The same, releasing each module's part of the configuration once it is in
// the tree, for a run that needs the configuration no more.
void MoveIntoTree(Config config, unittree::UnitTree* tree, unittree::TreeHost* host);

// For a run that takes the configuration a module at a time: the module, the
// index-th of the file's, into tree, its values moved; its units get the ids
// BuildTree would give them when the tree has been given (and may have
// released) the modules before it. Returns the module's id.
UnitId MoveModuleIntoTree(UnitConfig* module, size_t index, unittree::UnitTree* tree);
// The faults to the host, their units named by the ids BuildTree gives:
// unitNames holds every unit's name in file order, depth first (the reader's
// ReadOutcome::unitNames).
void AddFaultsByOrder(const std::vector<FaultConfig>& faults, const NameList& unitNames,
                      unittree::TreeHost* host);

// The configuration with every unit's status words, unit data and compiled
// data taken from tree, which BuildTree made from it.
Config UpdatedConfig(const Config& config, const unittree::UnitTree& tree);
// The same in place.
void UpdateConfig(Config* config, const unittree::UnitTree& tree);

// The configuration as the file format writes it.
std::string ConfigJson(const Config& config);
// The same text written a module at a time.
void WriteConfigJson(const Config& config, std::ostream& out);

// Writes that text in parts, for a configuration that is made a module at a
// time: Begin, every module, End.
class ConfigWriter {
  public:
    explicit ConfigWriter(std::ostream& out) : out_(out) {}
    // The top-level members before the modules: the schema the file names
    // (kept for editors), the comment; empty ones are left out.
    void Begin(const std::string& comment, const std::string& schema = "");
    void Module(const UnitConfig& module);
    void End(const std::vector<FaultConfig>& faults);

  private:
    std::ostream& out_;
    size_t modules_ = 0;
    std::string text_;
};

}  // namespace host
