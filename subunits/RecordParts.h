// Pieces shared by the two record builders: laying parts the host delivered
// out in fixed storage, reading a host value without passing what the host
// delivered, the three dataset masks and the walk over the dataset entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/ph_host.h"

// Copies a part of `length` bytes that the host delivered at `data` to
// `target`; a null pointer delivers zeros. Parts of 4 to 16 bytes, the usual
// ones, move as two fixed-size pieces that may overlap; every move reads only
// the part's own bytes and writes only the part's own place.
inline void CopyPart(uint8_t* target, const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        std::memset(target, 0, length);
    } else if (length - 4u <= 12u) {
        if (length >= 8) {
            uint64_t head;
            uint64_t tail;
            std::memcpy(&head, data, sizeof head);
            std::memcpy(&tail, data + length - sizeof tail, sizeof tail);
            std::memcpy(target, &head, sizeof head);
            std::memcpy(target + length - sizeof tail, &tail, sizeof tail);
        } else {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, data, sizeof head);
            std::memcpy(&tail, data + length - sizeof tail, sizeof tail);
            std::memcpy(target, &head, sizeof head);
            std::memcpy(target + length - sizeof tail, &tail, sizeof tail);
        }
    } else {
        std::memcpy(target, data, length);
    }
}

// A record's content laid out in fixed storage. The parts of the fixed block
// go in without a bound check: the caller's storage has room for the longest
// fixed block the host can deliver. Every later part is stored whole or not
// at all, with one bound check, and the content's full length is counted
// either way: a record whose parts would pass the capacity is known by its
// length and never handed out.
class RecordContent {
  public:
    RecordContent(uint8_t* storage, uint32_t capacity) : storage_(storage), capacity_(capacity) {}

    // Appends a part that the host delivered; returns the offset it starts at.
    uint32_t Append(const uint8_t* data, uint32_t length) {
        const uint32_t start = end_;
        end_ += length;
        if (end_ <= capacity_) CopyPart(storage_ + start, data, length);
        return start;
    }
    // Appends a part of a record's fixed block, which the storage always has
    // room for: the caller's storage reaches past the capacity by as much as
    // the longest fixed block can deliver, so the part needs no bound check.
    // Bytes stored past the capacity belong to a record that is never handed
    // out: its length tells it.
    uint32_t AppendFixed(const uint8_t* data, uint8_t length) {
        const uint32_t start = end_;
        end_ += length;
        CopyPart(storage_ + start, data, length);
        return start;
    }
    // Counts `length` more bytes and returns where they go, or null when
    // they do not fit.
    uint8_t* Reserve(uint32_t length) {
        const uint32_t start = end_;
        end_ += length;
        return end_ <= capacity_ ? storage_ + start : nullptr;
    }
    // Counts `length` more bytes right behind the fixed block and returns
    // where they go: the caller's storage has room for them behind the
    // longest fixed block, also when the record will not fit.
    uint8_t* ReserveFixed(uint32_t length) {
        const uint32_t start = end_;
        end_ += length;
        return storage_ + start;
    }
    // Overwrites the byte at `offset`, inside the storage.
    void Set(uint32_t offset, uint8_t byte) {
        if (offset < capacity_) storage_[offset] = byte;
    }
    uint32_t length() const { return end_; }
    bool fits() const { return end_ <= capacity_; }

  private:
    uint8_t* storage_;
    uint32_t capacity_;
    uint32_t end_ = 0;
};

// Byte `index` of a value that the host delivered as `length` bytes at `data`;
// a byte the host did not deliver (past the length, or a null pointer) is 0.
inline uint8_t ValueByte(const uint8_t* data, size_t length, size_t index) {
    return data != nullptr && index < length ? data[index] : 0;
}

// The three bytes of a dataset entry that the records use.
struct DatasetEntry {
    uint8_t id;
    uint8_t usage;
    uint8_t priority;
};

// An entry of fewer than three bytes, or none: the bytes the host did not
// deliver are 0. Out of line, so that the entry walk keeps only the test for
// it.
[[gnu::noinline, gnu::cold]] inline DatasetEntry ReadShortDatasetEntry(const uint8_t* data,
                                                                       size_t length) {
    return DatasetEntry{ValueByte(data, length, 0), ValueByte(data, length, 1),
                        ValueByte(data, length, 2)};
}

inline DatasetEntry ReadDatasetEntry(const uint8_t* data, size_t length) {
    if (length >= 3 && data != nullptr) return DatasetEntry{data[0], data[1], data[2]};
    return ReadShortDatasetEntry(data, length);
}

// Dataset usage codes and the high-priority flag of a dataset entry.
inline constexpr uint8_t kUsageCyclic = 1;
inline constexpr uint8_t kUsageOther = 2;
inline constexpr uint8_t kHighPriority = 1;

// Bit d stands for dataset entry d. Kept as 32-bit words, so that no step
// works on a partial register; the records store the low 8 or 16 bits.
struct DatasetMasks {
    uint32_t used = 0;          // usage 1 or 2
    uint32_t highPriority = 0;  // priority byte 1
    uint32_t usageOne = 0;      // usage 1

    // Adds entry d; returns true when the entry is used, which is when its id
    // must not be 0.
    bool Add(unsigned entry, uint8_t usage, uint8_t priority) {
        const uint32_t bit = 1u << entry;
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

// Reads `count` dataset entries, one host call each, from parameter
// `firstIndex` on, into the caller's read slots *data and *length: entry d's
// id goes to ids[d] (0 when its read failed, and the read is passed over) and
// its usage and priority into `masks`; a used entry whose id is 0 calls
// reportMissingId() before the next read. Returns the last read's result and
// leaves its status in *status; with no entries, `lastResult` and *status
// stand as they came. `tree` is read at every call: given the handle's own
// pointer, each call loads it from the handle; given a local copy, the walk
// may keep it in a register. Which costs fewer instructions depends on the
// builder around the walk.
template <class ReportMissingId>
inline HRESULT ReadDatasetEntries(IPhUnitTree* const& tree, UnitId unit, int32_t firstIndex,
                                  uint32_t count, const uint8_t** data, uint8_t* length,
                                  HRESULT lastResult, int32_t* status, uint8_t* ids,
                                  DatasetMasks& masks, ReportMissingId reportMissingId) {
    for (uint32_t entry = 0; entry < count; ++entry) {
        *data = nullptr;
        *length = 0;
        lastResult = tree->GetParameterValue(unit, firstIndex + static_cast<int32_t>(entry), data,
                                             length, 0, status);
        if (lastResult != 0 || *status != 0) {
            ids[entry] = 0;
            continue;
        }
        const DatasetEntry read = ReadDatasetEntry(*data, *length);
        ids[entry] = read.id;
        if (masks.Add(entry, read.usage, read.priority) && read.id == 0) reportMissingId();
    }
    return lastResult;
}
