// The compilation pass: writes the module record, channel kind codes, kind-3
// channel records and every marked sub-unit's record where the host's kind-1
// words ask for them.
#include <cstring>

#include "host/ph_codes.h"
#include "host/ph_records.h"
#include "plugin/CPhNX640RK.h"
#include "subunits/CPhNX640RKSubUnitHandle.h"
#include "subunits/CreateSubUnitHandle.h"

// The return value only says whether the pass could run: E_FAIL for a null result or no unit tree,
// S_OK otherwise, even when compiling failed. The outcome reaches the user as the closing message,
// chosen by status, and *result takes what ReportMessage returns for it.
HRESULT STDMETHODCALLTYPE CPhNX640RK::Compile(UnitId unit, int32_t /*second*/, int32_t* result) {
    if (result == nullptr || unitTree_ == nullptr) return E_FAIL;
    const UnitId module = unit;
    int32_t status = 0;
    HRESULT lastReturn = 0;
    uint8_t moduleFlag = 0;
    uint32_t childCount = 0;
    UnitId child = 0;
    UnitId channel = 0;
    int32_t kind = 0;
    UnitId first = 0;
    uint32_t count = 0;

    // The module's own record comes before the channels. A failure here leaves childCount at 0 and
    // status nonzero, so no channel is visited.
    status = NeedsUnitData(&module, &moduleFlag);
    if (status == 0 && moduleFlag == 1) status = WriteModuleData(&module);
    if (status == 0) lastReturn = unitTree_->GetChildCount(module, &childCount, &status);

    // A nonzero status or return code from one channel ends the walk, so later channels keep the
    // data they had.
    for (uint32_t i = 0; i < childCount && status == 0 && lastReturn == 0; ++i) {
        lastReturn = i == 0 ? unitTree_->GetFirstChild(module, &child, &status)
                            : unitTree_->GetNextSibling(channel, &child, &status);
        // The next round asks for the sibling of this channel, so it must be stored before any
        // step that can leave the round early.
        channel = child;
        if (status == 0 && lastReturn == 0) status = ClassifyChannel(&channel, true, &kind);
        // Here continue acts as a stop, because the loop condition tests the same two values.
        if (status != 0 || lastReturn != 0) continue;

        if (kind == kChannelWithoutHandle) {
            uint16_t channelWord = 0;
            lastReturn = unitTree_->GetUnitStatus(channel, kDueBitsKind, &channelWord, &status);
            if (status == 0 && (channelWord & kCompiledDataDue) != 0) {
                uint8_t record[kChannelRecordBytes];
                std::memcpy(record, kDefaultChannelRecord, sizeof record);
                const uint8_t* value = nullptr;
                uint8_t length = 0;
                unitTree_->GetParameterValue(channel, 0, &value, &length, 0, &status);
                // Only the bytes the host delivered are copied; the rest keep
                // their default.
                if (status == 0 && value != nullptr) {
                    // A shorter value replaces only the front of the default record, so 2
                    // delivered bytes change bytes 0 and 1. A longer one is cut to the record
                    // size.
                    std::memcpy(record, value,
                                length < kChannelRecordBytes ? length : kChannelRecordBytes);
                }
                unitTree_->SetCompiledData(channel, record,
                                           static_cast<int32_t>(kChannelRecordBytes), &status);
            }
            continue;
        }

        CPhNX640RKSubUnitHandle* handle =
            CreateSubUnitHandle(unitTree_, this, channel, &first, &count, kind, &status);
        // The factory fills first and count, which the handle then compiles from. The handle
        // belongs to this loop and is deleted whether or not its Compile succeeds. A null handle
        // with status 0 is reported, and the walk goes on to the next channel.
        if (status == 0 && handle != nullptr) {
            status = handle->Compile(&first, count);
            delete handle;
        } else {
            // The factory never returns a handle with a nonzero status.
            ReportChannelWithoutHandle(channel, status, count);
        }
    }

    *result = status == 0 ? ReportMessage(module, kCompileSucceededMessage, kSeverityInfo, kNoValue,
                                          kNoValue, kNoValue)
                          : ReportMessage(module, kCompileFailedMessage, kSeverityError, 0,
                                          kNoValue, kNoValue);
    return S_OK;
}
