#pragma once

#include <cstdint>

#include "host/ph_host.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"

class CPhNX640RK;

// Reads the channel's sub-units and makes the handle that fits its kind code.
// *status is always written: 0, the host's status, or kNoHandleStatus. The
// returned handle, if any, belongs to the caller.
CPhNX640RKSubUnitHandle* CreateSubUnitHandle(IPhUnitTree* unitTree, CPhNX640RK* plugIn,
                                             UnitId channel, UnitId* first, uint32_t* count,
                                             int32_t kind, int32_t* status);
