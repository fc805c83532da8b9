// The needs-compile test and the two walks that both handles share.
#include "subunits/CPhNX640RKSubUnitHandle.h"

#include <bit>

#include "host/ph_codes.h"
#include "plugin/CPhNX640RK.h"

namespace {

constexpr uint16_t kForceFlag = 0x0001;
constexpr uint16_t kMarkValue = kCompiledDataDue;  // the kind-1 value a marking writes
// Kind-0 change bits that make a whole run of sub-units be marked.
constexpr uint16_t kRunTriggerBits = 0x0002 | 0x0004;
// The longest run that an analysis walks; longer runs are refused at once.
constexpr uint32_t kLongestAnalyzedRun = 24;

bool MarkConditionHolds(uint16_t flags, uint16_t collected) {
    return (flags & kForceFlag) != 0 || (collected & kRunTriggerBits) != 0;
}

void SetFlag(int8_t* flag, int8_t value) {
    if (flag != nullptr) *flag = value;
}

}  // namespace

int32_t CPhNX640RKSubUnitHandle::AnalyzeRun(const UnitId* first, uint32_t count, uint16_t flags,
                                            uint16_t* collected, uint32_t limit,
                                            uint32_t tooManyMessage, int8_t* drivesMarked) {
    // The per-level storage below holds the longest run any handle accepts.
    if (limit > kLongestAnalyzedRun) limit = kLongestAnalyzedRun;
    if (count > limit) {
        ReportOn(first, tooManyMessage);
        return 0;
    }
    // The passes never hand over an empty run; there is nothing to walk.
    if (count == 0) return 0;
    // Each level of the recursive form keeps its sub-unit and whether it was
    // marked on the way in; the way back needs both.
    UnitId units[kLongestAnalyzedRun];
    uint32_t markedOnTheWayIn = 0;  // bit k: level k
    int32_t status = 0;
    // The collected words live here during the walk and go out once at its
    // end: nothing the walk calls reads them before.
    uint16_t gathered = *collected;
    UnitId unit = *first;
    uint32_t level = 0;
    for (;; ++level) {
        status = 0;
        units[level] = unit;
        if (MarkConditionHolds(flags, gathered)) {
            unitTree_->SetUnitStatus(unit, kDueBitsKind, kMarkValue, &status);
            markedOnTheWayIn |= 1u << level;
        } else {
            uint16_t word = 0;
            unitTree_->GetUnitStatus(unit, kChangeBitsKind, &word, &status);
            gathered |= word;
        }
        // A failed mark or read ends the way in at this sub-unit.
        if (level + 1 == count || status != 0) break;
        // The sibling read's status is replaced by what the rest of the run
        // returns; a sibling the host did not name is unit 0.
        UnitId next = 0;
        unitTree_->GetNextSibling(unit, &next, &status);
        unit = next;
    }
    const uint32_t deepest = level;
    // The drive flag ends as the last mark or read set it: 1 after a mark.
    int8_t marked = static_cast<int8_t>((markedOnTheWayIn >> deepest) & 1u);
    // The way back, from the deepest level to the first: a sub-unit that was
    // read on the way in is marked now if the run turned out to need it. The
    // condition no longer changes, so it is tested once, and only the levels
    // read on the way in are visited. The host's status for such a mark
    // replaces what the deeper levels returned, also after a failure.
    if (MarkConditionHolds(flags, gathered)) {
        uint32_t lateMarks = ~markedOnTheWayIn & ((2u << deepest) - 1u);
        while (lateMarks != 0) {
            const auto late = static_cast<uint32_t>(std::bit_width(lateMarks)) - 1u;
            unitTree_->SetUnitStatus(units[late], kDueBitsKind, kMarkValue, &status);
            lateMarks &= ~(1u << late);
            marked = 1;
        }
    }
    *collected = gathered;
    SetFlag(drivesMarked, marked);
    return status;
}

void CPhNX640RKSubUnitHandle::ReportOn(const UnitId* unit, uint32_t number) {
    plugIn_->ReportMessage(*unit, number, kSeverityError, kNoValue, kNoValue, kNoValue);
}
