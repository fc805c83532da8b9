// The units of a configuration, or of one of its modules, in tree order
// (each module, then its channels, each followed by its sub-units), with what
// a view of the report shows of each: level, kind, position, parent and
// comment. Report events name units; this index finds them again.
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
    // None.
    UnitIndex() = default;
    // Borrows config, which must outlive the index.
    explicit UnitIndex(const Config& config);
    // The units of one module, the index-th of the file's, whose unit stands
    // at firstUnit among all the file's units; borrows module.
    UnitIndex(const UnitConfig& module, size_t index, size_t firstUnit);

    const std::vector<IndexedUnit>& units() const { return units_; }
    // Where units()[0] stands among all the file's units.
    size_t firstUnit() const { return firstUnit_; }
    // The index of the unit named name, or units().size() when there is none.
    size_t Find(const std::string& name) const;

  private:
    void Add(const UnitConfig& unit, UnitLevel level, size_t parent, size_t indexInParent,
             uint32_t parentKindCode);

    std::vector<IndexedUnit> units_;
    size_t firstUnit_ = 0;
    std::unordered_map<std::string, size_t> byName_;
};

}  // namespace host
