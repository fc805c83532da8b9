// The sub-unit handle of a special I/O channel (kind code 1): walks the
// channel's units, marks them for compilation and builds their records.
#pragma once

#include <cstdint>

#include "host/ph_host.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"

class CPhNX640RK;

// Most special I/O units the analysis accepts on one channel.
inline constexpr uint32_t kMaxSpecialIO = 12;
// Most dataset entries a special I/O record has room for.
inline constexpr uint32_t kMaxSpecialIODatasets = 10;
// Content bytes a special I/O record may hold after its header byte.
inline constexpr uint32_t kMaxSpecialIOContent = 106;

// What BuildRecord fills and WriteRecord frames.
struct SpecialIORecordBuffer {
    uint8_t fixedLength = 0;    // lengths of parameters 1 and 2 as read
    uint8_t contentLength = 0;  // content bytes the record holds
    uint8_t content[kMaxSpecialIOContent] = {};
};

class CPhNX640RKSpecialIOHandle : public CPhNX640RKSubUnitHandle {
  public:
    // Both pointers are borrowed: no reference is taken, nothing is released.
    CPhNX640RKSpecialIOHandle(IPhUnitTree* unitTree, CPhNX640RK* plugIn) {
        unitTree_ = unitTree;
        plugIn_ = plugIn;
    }
    ~CPhNX640RKSpecialIOHandle() override = default;

    int32_t Compile(const UnitId* first, uint32_t count) override;
    // Unlike the drive walk, it leaves the plug-in object's drivesMarked alone.
    int32_t Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                    uint16_t* collected) override;

    // Reads the unit's parameters, checks its datasets and writes its compiled
    // record. Returns 0 also when a check withheld the record; a host
    // failure's status or 1 otherwise.
    int32_t BuildRecord(const UnitId* unit);
    // Puts the header byte before the content and hands it to the host.
    int32_t WriteRecord(const UnitId* unit, const SpecialIORecordBuffer* record);
};
