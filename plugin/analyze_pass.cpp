// The analysis pass: walks a module's channels, lets a handle check and mark
// each channel's sub-units, and marks the module and channels for compilation.
#include "host/ph_codes.h"
#include "plugin/CPhNX640RK.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"
#include "subunits/CreateSubUnitHandle.h"

namespace {

constexpr uint16_t kModuleTriggerBits = 0x0001 | 0x0008;
constexpr uint16_t kChannelTriggerBits = 0x0001 | 0x0002;
constexpr uint16_t kMarkModuleBits = 0x0002 | 0x0004;
constexpr uint16_t kMarkChannelBits = 0x0008;

}  // namespace

HRESULT STDMETHODCALLTYPE CPhNX640RK::Analyze(UnitId unit, int32_t /*second*/, int32_t* result) {
    if (result == nullptr || unitTree_ == nullptr) return E_FAIL;
    const UnitId module = unit;
    int32_t status = 0;
    // Only the calls named below keep their return value here; a nonzero one
    // ends the channel loop, and it is what the pass returns.
    HRESULT lastReturn = 0;
    uint16_t force = 0;
    uint16_t moduleWord = 0;
    uint16_t channelWord = 0;  // kept across channels: a failed read leaves the last word
    uint16_t collected = 0;
    uint32_t childCount = 0;
    UnitId child = 0;
    UnitId channel = 0;
    int32_t kind = 0;
    UnitId first = 0;
    uint32_t count = 0;

    lastReturn = unitTree_->GetUnitStatus(module, kChangeBitsKind, &moduleWord, &status);
    if ((moduleWord & kModuleTriggerBits) != 0) {
        force = 1;
        unitTree_->SetUnitStatus(module, kDueBitsKind, kUnitDataDue, &status);
        // The pass goes on to its closing message, which reports this again.
        if (status != 0)
            ReportMessage(module, kAnalyzeFailedMessage, kSeverityError, kNoValue, kNoValue,
                          kNoValue);
    }
    if (status == 0) lastReturn = unitTree_->GetChildCount(module, &childCount, &status);

    for (uint32_t i = 0; i < childCount && status == 0 && lastReturn == 0; ++i) {
        lastReturn = i == 0 ? unitTree_->GetFirstChild(module, &child, &status)
                            : unitTree_->GetNextSibling(channel, &child, &status);
        channel = child;
        if (status == 0 && lastReturn == 0) status = ClassifyChannel(&channel, false, &kind);
        if (status == 0 && lastReturn == 0) {
            lastReturn = unitTree_->GetUnitStatus(channel, kChangeBitsKind, &channelWord, &status);
            // Raised before the channel's handle is made, so its walk is forced too.
            if ((channelWord & kChannelTriggerBits) != 0) {
                force = 1;
                unitTree_->SetUnitStatus(module, kDueBitsKind, kUnitDataDue, &status);
                if (status != 0) {
                    ReportMessage(module, kAnalyzeFailedMessage, kSeverityError, kNoValue, kNoValue,
                                  kNoValue);
                    return lastReturn;
                }
            }
        }
        if (status == 0 && lastReturn == 0 && kind != kChannelWithoutHandle) {
            CPhNX640RKSubUnitHandle* handle =
                CreateSubUnitHandle(unitTree_, this, channel, &first, &count, kind, &status);
            if (status == 0 && handle != nullptr) {
                status = handle->Analyze(&first, count, force, &collected);
                delete handle;
            } else {
                // The factory never returns a handle with a nonzero status.
                ReportChannelWithoutHandle(channel, status, count);
            }
            // The markings run whatever the walk returned; the status the host
            // gives for a marking replaces the walk's.
            if ((collected & kMarkModuleBits) != 0) {
                lastReturn = unitTree_->SetUnitStatus(module, kDueBitsKind, kUnitDataDue, &status);
                if (status != 0) {
                    ReportMessage(module, kAnalyzeFailedMessage, kSeverityError, kNoValue, kNoValue,
                                  kNoValue);
                    return lastReturn;
                }
            }
            if ((collected & kMarkChannelBits) != 0) {
                unitTree_->SetUnitStatus(channel, kDueBitsKind, kUnitDataDue, &status);
                if (status != 0) {
                    ReportMessage(module, kAnalyzeFailedMessage, kSeverityError, kNoValue, kNoValue,
                                  kNoValue);
                    return lastReturn;
                }
            }
        }
        collected = 0;
    }

    *result = status == 0 ? ReportMessage(module, kAnalyzeSucceededMessage, kSeverityInfo, kNoValue,
                                          kNoValue, kNoValue)
                          : ReportMessage(module, kAnalyzeFailedMessage, kSeverityError, kNoValue,
                                          kNoValue, kNoValue);
    return lastReturn;
}
