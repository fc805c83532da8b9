// The special I/O handle: its analysis walk over a channel's run of units
// (the compilation walk is in SpecialIORecord.cpp, with the record builder).
#include "subunits/CPhNX640RKSpecialIOHandle.h"

#include "host/ph_codes.h"

int32_t CPhNX640RKSpecialIOHandle::Analyze(const UnitId* first, uint32_t count, uint16_t flags,
                                           uint16_t* collected) {
    return AnalyzeRun(first, count, flags, collected, kMaxSpecialIO, kTooManySpecialIOMessage,
                      nullptr);
}
