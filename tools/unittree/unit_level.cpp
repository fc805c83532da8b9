/*
 * Follows at most two parent links, so anything deeper than a channel is a sub-unit.
 */
#include "tools/unittree/unit_level.h"

namespace unittree {

UnitLevel LevelOf(const UnitTree& tree, UnitId unit) {
    if (!tree.Contains(unit) || tree.at(unit).parent == 0) return UnitLevel::kModule;
    if (tree.at(tree.at(unit).parent).parent == 0) return UnitLevel::kChannel;
    return UnitLevel::kSubUnit;
}

}  // namespace unittree
