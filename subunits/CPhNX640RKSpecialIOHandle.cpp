// The special I/O handle's walks over a channel's run of units.
#include "subunits/CPhNX640RKSpecialIOHandle.h"

#include "host/ph_codes.h"

CPhNX640RKSpecialIOHandle::CPhNX640RKSpecialIOHandle(IPhUnitTree* unitTree, CPhNX640RK* plugIn) {
    unitTree_ = unitTree;
    plugIn_ = plugIn;
}

int32_t CPhNX640RKSpecialIOHandle::Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                                           uint16_t* collected) {
    return AnalyzeRun(first, count, flags, collected, kMaxSpecialIO, kTooManySpecialIOMessage,
                      nullptr);
}

int32_t CPhNX640RKSpecialIOHandle::Compile(const UnitId* first, uint32_t count) {
    return CompileRun(first, count, [this](const UnitId* unit) { return BuildRecord(unit); });
}
