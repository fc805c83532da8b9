// The module record, read from the host's definition values and copied into
// the module's own data (the channel kind code's read is inline, in
// plugin/CPhNX640RK.h).
#include "plugin/CPhNX640RK.h"
#include "host/ph_codes.h"
#include "host/ph_records.h"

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
