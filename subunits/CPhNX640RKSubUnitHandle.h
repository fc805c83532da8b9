// A short-lived object that walks one channel's sub-units for one pass.
#pragma once

#include <cstdint>

#include "host/ph_codes.h"
#include "host/ph_host.h"

class CPhNX640RK;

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

    // *needs := 1 when the sub-unit's kind-1 word has 0x0002; returns the
    // host's status, or 1 when the read returned 1. Inline: the compilation
    // walks make it once per sub-unit.
    int32_t NeedsCompile(const UnitId* unit, uint8_t* needs) {
        *needs = 0;
        int32_t status = 0;
        uint16_t word = 0;
        if (unitTree_->GetUnitStatus(*unit, kDueBitsKind, &word, &status) == 1) status = 1;
        if (status == 0 && (word & kCompiledDataDue) != 0) *needs = 1;
        return status;
    }

  protected:
    // The analysis walk of both handles. A run longer than `limit` only gets
    // message `tooManyMessage` on its first sub-unit. Otherwise the host sees
    // the calls of a walk that recurses once per sub-unit: mark or read, next
    // sibling, the rest of the run, then the late mark, so that the late marks
    // come from the last sub-unit back to the first. `drivesMarked` is the
    // plug-in object's flag for a drive run, null for others.
    int32_t AnalyzeRun(const UnitId* first, uint32_t count, uint16_t flags, uint16_t* collected,
                       uint32_t limit, uint32_t tooManyMessage, int8_t* drivesMarked);

    // The compilation walk of both handles, as a loop: for each sub-unit of the
    // run in host order, the needs-compile test, buildRecord(&unit) when it is
    // due, then the next sibling. The first nonzero status ends the walk.
    template <class BuildRecordFn>
    int32_t CompileRun(const UnitId* first, uint32_t count, BuildRecordFn buildRecord);

    // The 16-bit position word of the unit's location; the location starts
    // zeroed, so a read that delivers nothing gives position 0.
    uint16_t ReadPosition(const UnitId* unit, int32_t* status) {
        UnitLocation location{};
        unitTree_->GetUnitLocation(*unit, &location, status);
        return PositionOf(location);
    }

    // Hands a framed record of `length` bytes to the host, which copies it
    // during the call; a return value of 1 is status 1.
    int32_t SendRecord(const UnitId* unit, const uint8_t* record, int32_t length) {
        int32_t status = 0;
        if (unitTree_->SetCompiledData(*unit, record, length, &status) == 1) status = 1;
        return status;
    }

    // Reports message `number` on the unit with severity 2 and no values.
    void ReportOn(const UnitId* unit, uint32_t number);

    IPhUnitTree* unitTree_ = nullptr;  // borrowed
    CPhNX640RK* plugIn_ = nullptr;     // borrowed
};

template <class BuildRecordFn>
int32_t CPhNX640RKSubUnitHandle::CompileRun(const UnitId* first, uint32_t count,
                                            BuildRecordFn buildRecord) {
    UnitId unit = *first;
    for (; count != 0; --count) {
        // Each status is examined where it is made and then dropped, so that
        // none of them stays live through the record builder.
        uint8_t needs = 0;
        const int32_t tested = NeedsCompile(&unit, &needs);
        if (tested != 0) return tested;
        if (needs == 1) {
            const int32_t built = buildRecord(&unit);
            if (built != 0) return built;
        }
        if (count == 1) break;
        // The sibling read's own status is not examined: the next sub-unit's
        // test replaces it, and a sibling the host did not name is unit 0.
        // The read gets a status of 0, as every host call does here, and
        // writes the sibling straight into the walk's unit.
        const UnitId current = unit;
        unit = 0;
        int32_t siblingStatus = 0;
        unitTree_->GetNextSibling(current, &unit, &siblingStatus);
    }
    return 0;
}
