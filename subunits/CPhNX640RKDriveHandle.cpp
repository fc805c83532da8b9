// The drive handle: its analysis walk over a channel's run of drives (the
// compilation walk is in DriveRecord.cpp, with the record builder).
#include "subunits/CPhNX640RKDriveHandle.h"

#include "host/ph_codes.h"
#include "plugin/CPhNX640RK.h"

int32_t CPhNX640RKDriveHandle::Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                                       uint16_t* collected) {
    // The walk leaves drivesMarked saying whether this run was marked; the
    // record builder of a later compilation reads it.
    return AnalyzeRun(first, count, flags, collected, kMaxDrives, kTooManyDrivesMessage,
                      plugIn_->DrivesMarked());
}
