// A short-lived object that walks one channel's sub-units for one pass.
#pragma once

#include <cstdint>

#include "host/ph_host.h"

class CPhNX640RK;

// Status of a handle walk or the factory when no handle could be made.
inline constexpr int32_t kNoHandleStatus = 14;
// Status of a record builder when the host's parameters would not fit the
// record: the sub-unit gets no record and the walk stops.
inline constexpr int32_t kRecordOverflowStatus = 15;

// Kind-0 change bits that make a whole run of sub-units be marked.
inline constexpr uint16_t kRunTriggerBits = 0x0002 | 0x0004;
// Kind-1 bits.
inline constexpr uint16_t kUnitDataDue = 0x0001;
inline constexpr uint16_t kCompiledDataDue = 0x0002;

class CPhNX640RKSubUnitHandle {
  public:
    CPhNX640RKSubUnitHandle() = default;
    virtual ~CPhNX640RKSubUnitHandle() = default;
    CPhNX640RKSubUnitHandle(const CPhNX640RKSubUnitHandle&) = delete;
    CPhNX640RKSubUnitHandle& operator=(const CPhNX640RKSubUnitHandle&) = delete;

    // Builds and writes the record of every sub-unit of the run whose kind-1
    // word asks for compiled data.
    virtual int32_t Compile(const UnitId* first, uint32_t count) = 0;
    // Marks the run for compilation where the force flag (bit 0 of flags) or a
    // sub-unit's change bits call for it; ORs the words it read into *collected.
    virtual int32_t Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                            uint16_t* collected) = 0;

    // *needs := 1 when the sub-unit's kind-1 word has 0x0002.
    int32_t NeedsCompile(const UnitId* unit, uint8_t* needs);

  protected:
    IPhUnitTree* unitTree_ = nullptr;  // borrowed
    CPhNX640RK* plugIn_ = nullptr;     // borrowed
};
