#pragma once

#include <cstdint>
#include <new>

#include "host/ph_codes.h"
#include "host/ph_host.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"

class CPhNX640RK;

// Reads the channel's sub-units and makes the handle that fits its kind code.
// *status is always written: 0, the host's status, or kNoHandleStatus. The
// returned handle, if any, belongs to the caller. Inline: both passes make
// it once per channel.
inline CPhNX640RKSubUnitHandle* CreateSubUnitHandle(IPhUnitTree* unitTree, CPhNX640RK* plugIn,
                                                    UnitId channel, UnitId* first, uint32_t* count,
                                                    int32_t kind, int32_t* status) {
    int32_t hostStatus = 0;
    // The count is tested first and read back whatever the call gave, so the
    // caller's value stands when the host wrote none.
    HRESULT result = unitTree->GetChildCount(channel, count, &hostStatus);
    if (*count == 0 || hostStatus != 0 || result != 0) {
        *status = hostStatus;
        return nullptr;
    }
    result = unitTree->GetFirstChild(channel, first, &hostStatus);
    if (hostStatus != 0 || result != 0) {
        *status = hostStatus;
        return nullptr;
    }
    CPhNX640RKSubUnitHandle* handle = nullptr;
    switch (kind) {
        case kDriveChannel:
            handle = new (std::nothrow) CPhNX640RKDriveHandle(unitTree, plugIn);
            break;
        case kSpecialIOChannel:
            handle = new (std::nothrow) CPhNX640RKSpecialIOHandle(unitTree, plugIn);
            break;
        case kChannelWithoutHandle:
            *status = 0;
            return nullptr;
        default:
            *status = kNoHandleStatus;
            return nullptr;
    }
    *status = handle != nullptr ? 0 : kNoHandleStatus;
    return handle;
}
