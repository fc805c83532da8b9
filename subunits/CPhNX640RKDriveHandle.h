// The sub-unit handle of a drive channel (kind code 0): walks the channel's
// drives, marks them for compilation and builds their compiled records.
#pragma once

#include <cstdint>

#include "host/ph_host.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"

class CPhNX640RK;

// Most drives the analysis accepts on one channel.
inline constexpr uint32_t kMaxDrives = 24;
// Most dataset entries a drive record has room for.
inline constexpr uint32_t kMaxDriveDatasets = 8;
// Content bytes a drive record may hold: two header bytes and this make the
// 108 bytes that the host receives at most.
inline constexpr uint32_t kMaxDriveContent = 106;

// What BuildRecord fills and WriteRecord frames.
struct DriveRecordBuffer {
    uint8_t typeLength = 0;     // length of the drive type (low byte)
    uint8_t contentLength = 0;  // content bytes the record holds
    uint8_t fixedLength = 0;    // length of the fixed block, parameters 2 to 5
    uint8_t content[108] = {};  // never filled past kMaxDriveContent
};

class CPhNX640RKDriveHandle : public CPhNX640RKSubUnitHandle {
  public:
    // Both pointers are borrowed: no reference is taken, nothing is released.
    CPhNX640RKDriveHandle(IPhUnitTree* unitTree, CPhNX640RK* plugIn) {
        unitTree_ = unitTree;
        plugIn_ = plugIn;
    }
    ~CPhNX640RKDriveHandle() override = default;

    int32_t Compile(const UnitId* first, uint32_t count) override;
    int32_t Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                    uint16_t* collected) override;

    // Reads the drive's parameters and definition values, checks them and
    // writes its compiled record. Returns 0 also when a check withheld the
    // record; a host failure's status or 1 otherwise.
    int32_t BuildRecord(const UnitId* unit);
    // Puts the two header bytes before the content and hands it to the host.
    int32_t WriteRecord(const UnitId* unit, const DriveRecordBuffer* record);

    int16_t LastBasicPosition() const { return lastBasicPosition_; }

  private:
    // The position byte of the fixed block, by template kind; reads the
    // drive's location and checks the extension's place after its basic.
    uint8_t PositionByte(const UnitId* unit, uint8_t templateKind, int32_t* status);

    // Position of the last drive whose record this handle built with the basic
    // template; -1 until then, so nothing carries over between channels.
    int16_t lastBasicPosition_ = -1;
};
