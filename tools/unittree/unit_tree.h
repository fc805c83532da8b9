// An in-memory tree of hardware units: what a host keeps and answers the
// plug-in's unit tree operations from. Ids are dense, from 1; 0 means none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ph_host.h"
#include "tools/unittree/index_map.h"

namespace unittree {

using Bytes = std::vector<uint8_t>;

// A definition value answers a read of kind 0 (its low byte), kind 1 (the
// 32-bit number) or kind 3 (the byte string).
struct Definition {
    uint32_t number = 0;
    Bytes bytes;
};

struct Unit {
    UnitId id = 0;
    std::string name;
    UnitId parent = 0;
    uint32_t indexInParent = 0;
    std::vector<UnitId> children;
    UnitLocation location{};
    uint16_t status[2] = {0, 0};  // kind 0: change bits; kind 1: what is due
    IndexMap<Definition> definitions;
    IndexMap<Bytes> parameters;
    std::optional<std::vector<uint32_t>> unitData;
    std::optional<Bytes> compiledData;
};

class UnitTree;

// A handle for building a tree in a few chained lines.
class UnitRef {
  public:
    UnitRef(UnitTree* tree, UnitId id) : tree_(tree), id_(id) {}
    UnitId id() const { return id_; }
    operator UnitId() const { return id_; }
    Unit& unit() const;

    UnitRef Child(const std::string& name) const;
    const UnitRef& Def(int32_t index, uint32_t number) const;
    const UnitRef& DefBytes(int32_t index, Bytes bytes) const;
    const UnitRef& Param(int32_t index, Bytes bytes) const;
    const UnitRef& Kind0(uint16_t word) const;
    const UnitRef& Kind1(uint16_t word) const;
    const UnitRef& Position(uint16_t position) const;
    const UnitRef& Location(const UnitLocation& location) const;

  private:
    UnitTree* tree_;
    UnitId id_;
};

class UnitTree {
  public:
    // A root unit, such as a module.
    UnitRef AddRoot(const std::string& name);
    // A child appended to parent's children. Its position defaults to its
    // index among them.
    UnitRef AddChild(UnitId parent, const std::string& name);

    bool Contains(UnitId id) const { return id > released_ && id - released_ <= units_.size(); }
    Unit& at(UnitId id) { return units_[id - released_ - 1]; }
    const Unit& at(UnitId id) const { return units_[id - released_ - 1]; }
    // The units the tree holds.
    size_t size() const { return units_.size(); }
    // Drops every unit the tree holds. Units added later get the ids they
    // would have got without it, so that a host can hold one module at a time
    // of a plant too large to keep whole and still answer with its ids.
    void Release();
    std::vector<UnitId> Roots() const;

    // The name of the unit, or "#id" for an id that the tree does not hold.
    std::string NameOf(UnitId id) const;
    // The unit of that name (the first added, if several have it), or 0. In
    // constant time: a host looks units up by name for every unit it updates.
    UnitId Find(const std::string& name) const;

    void Reserve(size_t count) {
        units_.reserve(count);
        byName_.reserve(count);
    }

  private:
    UnitId released_ = 0;  // ids up to here are dropped
    std::vector<Unit> units_;
    std::unordered_map<std::string, UnitId> byName_;
};

}  // namespace unittree
