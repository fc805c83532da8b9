// The three levels of the unit tree: a module under the root, its channels,
// and the channels' sub-units.
#pragma once

#include "tools/unittree/unit_tree.h"

namespace unittree {

enum class UnitLevel { kModule, kChannel, kSubUnit };

// Where a unit sits in the tree; a unit the tree does not hold counts as a
// module.
UnitLevel LevelOf(const UnitTree& tree, UnitId unit);

}  // namespace unittree
