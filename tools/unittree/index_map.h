// Values by a 32-bit index, kept sorted in one array. A unit has a handful of
// definition values and parameters; an array of them takes far less memory
// than a tree with a node per value, which counts on a plant of hundreds of
// thousands of units. Lookups are binary searches; inserting moves the values
// after the new one, which is cheap for so few.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace unittree {

template <class Value>
class IndexMap {
  public:
    using Entry = std::pair<int32_t, Value>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // The value of index, made (value-initialised) if there is none.
    Value& operator[](int32_t index) {
        iterator at = LowerBound(index);
        if (at == entries_.end() || at->first != index) at = entries_.emplace(at, index, Value());
        return at->second;
    }
    iterator find(int32_t index) {
        if (AtOwnPlace(index)) return entries_.begin() + index;
        iterator at = LowerBound(index);
        return at != entries_.end() && at->first == index ? at : entries_.end();
    }
    const_iterator find(int32_t index) const {
        if (AtOwnPlace(index)) return entries_.begin() + index;
        const_iterator at = std::lower_bound(entries_.begin(), entries_.end(), index, Before);
        return at != entries_.end() && at->first == index ? at : entries_.end();
    }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    // Whether index's value is the entry at position index, as it is for the
    // usual indexes 0, 1, 2, ... without gaps: then no search is needed. The
    // indexes are unique and sorted, so a match there is the only one.
    bool AtOwnPlace(int32_t index) const {
        return static_cast<uint32_t>(index) < entries_.size() &&
               entries_[static_cast<size_t>(index)].first == index;
    }
    static bool Before(const Entry& entry, int32_t index) { return entry.first < index; }
    iterator LowerBound(int32_t index) {
        return std::lower_bound(entries_.begin(), entries_.end(), index, Before);
    }

    std::vector<Entry> entries_;
};

}  // namespace unittree
