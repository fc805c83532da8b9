// Pieces shared by the two record builders: bounded appends into fixed
// storage, reading a host value without passing what the host delivered, and
// the three dataset masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Appends bytes to fixed storage and refuses every byte that would pass its
// end. Once a byte has been refused the writer stays overflowed, so a builder
// may append a whole part and test once.
class BoundedWriter {
  public:
    BoundedWriter(uint8_t* storage, size_t capacity) : storage_(storage), capacity_(capacity) {}

    bool Put(uint8_t byte) {
        if (position_ >= capacity_) {
            overflowed_ = true;
            return false;
        }
        storage_[position_++] = byte;
        return true;
    }
    // Appends `length` bytes from data, or zeros where data is null, as far
    // as they fit, in one copy; returns how many were stored. A part that
    // did not fit whole leaves the writer overflowed, as Put does.
    size_t Append(const uint8_t* data, size_t length) {
        const size_t room = capacity_ - position_;
        const size_t stored = length < room ? length : room;
        if (data != nullptr) {
            std::memcpy(storage_ + position_, data, stored);
        } else {
            std::memset(storage_ + position_, 0, stored);
        }
        position_ += stored;
        if (stored < length) overflowed_ = true;
        return stored;
    }
    // Overwrites a byte that has already been appended.
    void Replace(size_t offset, uint8_t byte) {
        if (offset < position_) storage_[offset] = byte;
    }
    size_t position() const { return position_; }
    bool overflowed() const { return overflowed_; }

  private:
    uint8_t* storage_;
    size_t capacity_;
    size_t position_ = 0;
    bool overflowed_ = false;
};

// Byte `index` of a value that the host delivered as `length` bytes at `data`;
// a byte the host did not deliver (past the length, or a null pointer) is 0.
inline uint8_t ValueByte(const uint8_t* data, size_t length, size_t index) {
    return data != nullptr && index < length ? data[index] : 0;
}

// Dataset usage codes and the high-priority flag of a dataset entry.
inline constexpr uint8_t kUsageCyclic = 1;
inline constexpr uint8_t kUsageOther = 2;
inline constexpr uint8_t kHighPriority = 1;

// Bit d stands for dataset entry d.
struct DatasetMasks {
    uint16_t used = 0;          // usage 1 or 2
    uint16_t highPriority = 0;  // priority byte 1
    uint16_t usageOne = 0;      // usage 1

    // Adds entry d; returns true when the entry is used, which is when its id
    // must not be 0.
    bool Add(unsigned entry, uint8_t usage, uint8_t priority) {
        const uint16_t bit = static_cast<uint16_t>(1u << entry);
        bool isUsed = false;
        if (usage == kUsageCyclic) {
            used |= bit;
            usageOne |= bit;
            isUsed = true;
        } else if (usage == kUsageOther) {
            used |= bit;
            isUsed = true;
        }
        if (priority == kHighPriority) highPriority |= bit;
        return isUsed;
    }
    // A dataset marked high priority that is not used.
    bool UnusedHighPriority() const { return (highPriority & ~used) != 0; }
};
