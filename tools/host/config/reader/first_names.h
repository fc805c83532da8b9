// Which unit first gives each name: an open-addressing table of unit
// numbers over the names, which stay where they are. Every unit's name is
// looked up once, so the table keeps no node per name and its slots lie side
// by side.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace host {

class FirstNames {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // For names[0 ...], of which at most `most` are added.
    FirstNames(const std::vector<std::string_view>& names, size_t most) : names_(names) {
        size_t slots = 16;
        while (slots < 2 * most) slots *= 2;
        slots_.assign(slots, kNone);
    }

    // The unit that gave names[unit] first, kNone when it is that unit,
    // which is then noted as the first.
    size_t Add(size_t unit) {
        size_t& slot = slots_[Slot(names_[unit])];
        if (slot != kNone) return slot;
        slot = unit;
        return kNone;
    }
    bool Contains(std::string_view name) const { return slots_[Slot(name)] != kNone; }

  private:
    // The slot that holds the name, or the empty one where it would go.
    size_t Slot(std::string_view name) const {
        const size_t mask = slots_.size() - 1;
        size_t at = std::hash<std::string_view>{}(name)&mask;
        while (slots_[at] != kNone && names_[slots_[at]] != name) at = (at + 1) & mask;
        return at;
    }

    const std::vector<std::string_view>& names_;
    std::vector<size_t> slots_;  // a unit number, or kNone
};

}  // namespace host
