// The units of a configuration in tree order (each module, then its
// channels, each followed by its sub-units), with what a view of the report
// shows of each: level, kind, position, parent and comment. Report events
// name units; this index finds them again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/host/config/config_model.h"

namespace host {

struct IndexedUnit {
    const UnitConfig* config = nullptr;  // borrowed from the configuration
    UnitLevel level = UnitLevel::kModule;
    size_t parent = 0;  // index of the parent; a module's is its own
    size_t end = 0;     // one past the unit's last descendant
    // The 16-bit word at byte 6 of the location the host hands out.
    uint16_t position = 0;
    // "module", "drive channel (kind 0)", "drive", "special I/O unit", ...
    std::string kind;
};

class UnitIndex {
  public:
    // Borrows config, which must outlive the index.
    explicit UnitIndex(const Config& config);

    const std::vector<IndexedUnit>& units() const { return units_; }
    // The index of the unit named name, or units().size() when there is none.
    size_t Find(const std::string& name) const;

  private:
    void Add(const UnitConfig& unit, UnitLevel level, size_t parent, size_t indexInParent,
             uint32_t parentKindCode);

    std::vector<IndexedUnit> units_;
    std::unordered_map<std::string, size_t> byName_;
};

}  // namespace host
