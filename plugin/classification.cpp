// Channel kind codes and the module record, read from the host's definition
// values and copied into the units' own data.
#include "plugin/CPhNX640RK.h"
#include "host/ph_codes.h"
#include "host/ph_records.h"

int32_t CPhNX640RK::ClassifyChannel(const UnitId* channel, bool write, int32_t* kind) {
    int32_t status = 0;
    int32_t code = 0;
    uint32_t value = 0;
    uint16_t length = 0;
    const HRESULT readResult = unitTree_->GetDefinitionValue(
        *channel, kKindCodeDefinition, kKindCodeValueKind, &value, &length, &status);
    if (status == 0 && readResult == 0) code = static_cast<int32_t>(value);
    // A kind that could not be read is a failure in write mode, also when only
    // the return value says so: compiling the channel as kind 0 would write a
    // wrong kind code and drive records into the host.
    if (write && status == 0 && readResult != 0) status = 1;
    if (write && code != kChannelWithoutHandle && status == 0) {
        uint8_t needs = 0;
        status = NeedsUnitData(channel, &needs);
        if (status == 0 && needs == 1) {
            const uint32_t unitData = static_cast<uint32_t>(code);
            unitTree_->SetUnitData(*channel, &unitData, 1, &status);
        }
    }
    *kind = code;
    return status;
}

int32_t CPhNX640RK::NeedsUnitData(const UnitId* unit, uint8_t* needs) {
    *needs = 0;
    int32_t status = 0;
    uint16_t word = 0;
    if (unitTree_->GetUnitStatus(*unit, kDueBitsKind, &word, &status) == 1) status = 1;
    if (status == 0 && (word & kUnitDataDue) != 0) *needs = 1;
    return status;
}

int32_t CPhNX640RK::WriteModuleData(const UnitId* module) {
    uint32_t values[kModuleRecordValues] = {};
    // Cleared once: a byte read replaces only the low byte of what the
    // previous read left, and only that byte is stored.
    uint32_t value = 0;
    uint16_t length = 0;
    int32_t status = 0;
    HRESULT readResult = 0;
    for (int32_t index = 0; index < kModuleRecordValues; ++index) {
        readResult = unitTree_->GetDefinitionValue(*module, index, kModuleRecordKinds[index],
                                                   &value, &length, &status);
        if (status != 0 || readResult != 0) break;
        values[index] = kModuleRecordKinds[index] == kByteValueKind ? (value & 0xFFu) : value;
    }
    if (status == 0 && readResult == 0)
        unitTree_->SetUnitData(*module, values, kModuleRecordValues, &status);
    return status;
}
