#include "tools/host/report/html/report_units.h"

#include "tools/host/json/json_value.h"
#include "tools/host/report/records.h"

namespace host {

namespace {

// The kind code as the plug-in reads it: definition 0 as a 32-bit value, 0
// when the channel has none.
uint32_t KindCode(const UnitConfig& channel) {
    for (const DefinitionConfig& definition : channel.definitions) {
        if (definition.index == 0) return definition.number;
    }
    return 0;
}

// As the unit tree places units: a given position wins, then the location's
// bytes 6 and 7 (a little-endian word), then the index among the siblings
// (for a module, among the file's modules).
uint16_t PositionOf(const UnitConfig& unit, size_t indexInParent) {
    if (unit.position) return *unit.position;
    if (unit.location)
        return static_cast<uint16_t>((*unit.location)[6] | ((*unit.location)[7] << 8));
    return static_cast<uint16_t>(indexInParent);
}

}  // namespace

UnitIndex::UnitIndex(const Config& config) {
    for (size_t m = 0; m < config.modules.size(); ++m) {
        Add(config.modules[m], UnitLevel::kModule, units_.size(), m, 0);
    }
}

UnitIndex::UnitIndex(const UnitConfig& module, size_t index, size_t firstUnit)
    : firstUnit_(firstUnit) {
    Add(module, UnitLevel::kModule, 0, index, 0);
}

void UnitIndex::Add(const UnitConfig& unit, UnitLevel level, size_t parent, size_t indexInParent,
                    uint32_t parentKindCode) {
    const size_t self = units_.size();
    IndexedUnit entry;
    entry.config = &unit;
    entry.level = level;
    entry.parent = parent;
    entry.position = PositionOf(unit, indexInParent);
    uint32_t kindCode = 0;
    switch (level) {
        case UnitLevel::kModule:
            entry.kind = "module";
            break;
        case UnitLevel::kChannel:
            kindCode = KindCode(unit);
            entry.kind =
                std::string(KindCodeMeaning(kindCode)) + " (kind " + std::to_string(kindCode) + ")";
            break;
        case UnitLevel::kSubUnit:
            entry.kind = parentKindCode == 0   ? "drive"
                         : parentKindCode == 1 ? "special I/O unit"
                                               : "sub-unit";
            break;
    }
    units_.push_back(std::move(entry));
    byName_.emplace(unit.name, self);
    const UnitLevel below = level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
    for (size_t i = 0; i < unit.children.size(); ++i) {
        Add(unit.children[i], below, self, i, kindCode);
    }
    units_[self].end = units_.size();
}

size_t UnitIndex::Find(const std::string& name) const {
    const auto found = byName_.find(name);
    return found != byName_.end() ? found->second : units_.size();
}

}  // namespace host
