/*
 * Builds and queries the unit tree. A handle holds a tree pointer and an id and looks its unit up
 * on each call, so it survives growth of the vector but not a Release. An id is the zero-based
 * vector position plus the released count plus one, so units are only appended or cleared
 * together.
 */
#include "tools/unittree/unit_tree.h"

#include <utility>

namespace unittree {

Unit& UnitRef::unit() const { return tree_->at(id_); }

UnitRef UnitRef::Child(const std::string& name) const { return tree_->AddChild(id_, name); }

const UnitRef& UnitRef::Def(int32_t index, uint32_t number) const {
    unit().definitions[index].number = number;
    return *this;
}

const UnitRef& UnitRef::DefBytes(int32_t index, Bytes bytes) const {
    unit().definitions[index].bytes = std::move(bytes);
    return *this;
}

const UnitRef& UnitRef::Param(int32_t index, Bytes bytes) const {
    unit().parameters[index] = std::move(bytes);
    return *this;
}

const UnitRef& UnitRef::Kind0(uint16_t word) const {
    unit().status[0] = word;
    return *this;
}

const UnitRef& UnitRef::Kind1(uint16_t word) const {
    unit().status[1] = word;
    return *this;
}

const UnitRef& UnitRef::Position(uint16_t position) const {
    unit().location.word[kPositionWord] = position;
    return *this;
}

const UnitRef& UnitRef::Location(const UnitLocation& location) const {
    // Replaces the position word too, so a Position call must come after this one to last.
    unit().location = location;
    return *this;
}

UnitRef UnitTree::AddRoot(const std::string& name) {
    Unit unit;
    // With 5 units released and none held, the next id is 6.
    unit.id = static_cast<UnitId>(released_ + units_.size() + 1);
    unit.name = name;
    // emplace keeps an existing entry, so a duplicate name still finds its first unit.
    byName_.emplace(name, unit.id);
    units_.push_back(std::move(unit));
    return UnitRef(this, units_.back().id);
}

UnitRef UnitTree::AddChild(UnitId parent, const std::string& name) {
    UnitRef child = AddRoot(name);
    // Taken after AddRoot, whose push_back may move every unit.
    Unit& unit = at(child.id());
    unit.parent = parent;
    unit.indexInParent = static_cast<uint32_t>(at(parent).children.size());
    unit.location.word[kPositionWord] = static_cast<uint16_t>(unit.indexInParent);
    at(parent).children.push_back(child.id());
    return child;
}

void UnitTree::Release() {
    // Must run before the clear, which zeroes the size.
    released_ = static_cast<UnitId>(released_ + units_.size());
    units_.clear();
    byName_.clear();
}

std::vector<UnitId> UnitTree::Roots() const {
    std::vector<UnitId> roots;
    for (const Unit& unit : units_) {
        if (unit.parent == 0) roots.push_back(unit.id);
    }
    return roots;
}

std::string UnitTree::NameOf(UnitId id) const {
    if (Contains(id)) return at(id).name;
    return "#" + std::to_string(id);
}

UnitId UnitTree::Find(const std::string& name) const {
    auto found = byName_.find(name);
    return found != byName_.end() ? found->second : 0;
}

}  // namespace unittree
