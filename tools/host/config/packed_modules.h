// The modules of a configuration held compactly between reading the file and
// running them: each module's units, values included, packed into one block
// of bytes, about a quarter of the module's text in a compact file (a tenth
// of an indented one), and unpacked again when it is run. A run reads its
// file once this way and still holds no more than one module as a model and
// a tree at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/unittree/unit_tree.h"

namespace host {

class PackedModules {
  public:
    // Packs the module at the end.
    void Add(const UnitConfig& module);
    size_t size() const { return blocks_.size(); }
    // What the passes left of the index-th module in tree, whose root is
    // module there: every unit's status words, unit data and compiled data.
    void KeepResults(size_t index, const unittree::UnitTree& tree, UnitId module);
    // The index-th module as it was added, with the results kept for it.
    UnitConfig Unpack(size_t index) const;
    // The same into module, which may hold an earlier module: its strings and
    // lists keep their room, so that a loop over the modules that reuses one
    // unit hardly allocates.
    void Unpack(size_t index, UnitConfig* module) const;
    // The same, the module's blocks released.
    UnitConfig Take(size_t index);
    void Take(size_t index, UnitConfig* module);

  private:
    std::vector<std::string> blocks_;
    std::vector<std::string> results_;  // by module; empty: none kept
    std::string scratch_;               // the block being packed, which keeps its room
};

}  // namespace host
