// The compiled special I/O record: built from the unit's parameters, checked,
// and handed to the host with one header byte.
//
// Record bytes: [0] fixed block length F minus 3 (modulo 256), then the fixed
// block (parameters 1 and 2, byte 1 replaced by the position byte), the
// used-dataset, high-priority and usage-1 masks (two bytes each, high byte
// first) and the N dataset ids.
#include <bit>
#include <cstddef>
#include <cstring>

#include "host/ph_codes.h"
#include "host/ph_records.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "subunits/RecordParts.h"

namespace {

static_assert(kSpecialIORecordHeaderBytes + kMaxSpecialIOContent <= kMaxCompiledRecordBytes);

// The longest fixed block that the host can deliver: two parameters of at
// most 255 bytes. The builder's storage has room for it and for the masks and
// ids behind it, so that its parts are stored without a bound check and the
// ids always go straight to their place.
constexpr uint32_t kLongestFixedBlock =
    (kSpecialIOLastFixedParameter - kSpecialIOFirstFixedParameter + 1) * 255u;
constexpr uint32_t kSpecialIOStorageBytes = kSpecialIORecordHeaderBytes + kLongestFixedBlock +
                                            kSpecialIORecordMaskBytes + kMaxSpecialIODatasets;
static_assert(kSpecialIOStorageBytes >= kMaxCompiledRecordBytes);

constexpr uint16_t SwapBytes(uint16_t word) {
    return static_cast<uint16_t>((word << 8) | (word >> 8));
}

// Stores a mask high byte first, as one two-byte move.
void PutMask(uint8_t* target, uint16_t mask) {
    if constexpr (std::endian::native == std::endian::little) mask = SwapBytes(mask);
    std::memcpy(target, &mask, sizeof mask);
}

// Stores the three masks, each straight to its place.
void PutMasks(uint8_t* target, uint16_t used, uint16_t highPriority, uint16_t usageOne) {
    PutMask(target, used);
    PutMask(target + 2, highPriority);
    PutMask(target + 4, usageOne);
}

}  // namespace

// Built straight into the buffer that the host receives, in the order of the
// host calls: the dataset count, the fixed block, the dataset entries.
int32_t CPhNX640RKSpecialIOHandle::BuildRecord(const UnitId* unit) {
    // The unit tree is read from the handle at each call, not kept in a local:
    // the load takes the place of the register move that the call needs
    // anyway, and the register stays free for the build's own state.
    const UnitId id = *unit;
    uint8_t output[kSpecialIOStorageBytes];
    RecordContent content(output + kSpecialIORecordHeaderBytes, kMaxSpecialIOContent);
    int32_t status = 0;
    HRESULT lastResult = 0;
    const uint8_t* data = nullptr;
    uint8_t length = 0;

    lastResult =
        unitTree_->GetParameterValue(id, kDatasetCountParameter, &data, &length, 0, &status);
    uint8_t datasetCount = 0;
    if (lastResult == 0 && status == 0) {
        datasetCount = ValueByte(data, length, 0);
        // The entries have nowhere to go: nothing more is read.
        if (datasetCount > kMaxSpecialIODatasets) {
            ReportOn(unit, kTooManySpecialIODatasetsMessage);
            return 0;
        }
    }

#pragma GCC unroll 4
    // The fixed block; a parameter that cannot be read is left out. The
    // unit's position takes the place of the parameter's own byte; the
    // location read's status stands until the next read.
    // Unrolled: the loop counter costs more than the few parts it walks.
    for (int32_t index = kSpecialIOFirstFixedParameter; index <= kSpecialIOLastFixedParameter;
         ++index) {
        data = nullptr;
        length = 0;
        lastResult = unitTree_->GetParameterValue(id, index, &data, &length, 0, &status);
        if (lastResult != 0 || status != 0) continue;
        const uint32_t start = content.AppendFixed(data, length);
        if (kSpecialIOPositionByteOffset - start < static_cast<uint32_t>(length)) {
            content.Set(kSpecialIOPositionByteOffset,
                        static_cast<uint8_t>(ReadPosition(unit, &status) & 0xFFu));
        }
    }
    const uint32_t fixedLength = content.length();

    // The dataset ids go straight to their place behind the masks, which the
    // storage has also when the record would not fit; such a record is
    // withheld below.
    uint8_t* const masksAndIds = content.ReserveFixed(kSpecialIORecordMaskBytes + datasetCount);
    uint8_t* const datasetIds = masksAndIds + kSpecialIORecordMaskBytes;
    DatasetMasks masks;
    lastResult = ReadDatasetEntries(unitTree_, id, kSpecialIOFirstDatasetParameter, datasetCount,
                                    &data, &length, lastResult, &status, datasetIds, masks,
                                    [this, unit] { ReportOn(unit, kDatasetIdMessage); });
    // Only the last host call of this step decides: the last parameter read,
    // or the location read when no read followed it.
    if (lastResult != 0 || status != 0) return status;

    if (masks.UnusedHighPriority()) {
        ReportOn(unit, kUnusedHighPriorityMessage);
        return status;
    }

    // Every read was made as for a record that fits, so that the other
    // findings and the host's failures come out as they would.
    if (!content.fits()) {
        ReportOn(unit, kSpecialIORecordTooLongMessage);
        return 0;
    }
    PutMasks(masksAndIds, static_cast<uint16_t>(masks.used),
             static_cast<uint16_t>(masks.highPriority), static_cast<uint16_t>(masks.usageOne));
    output[0] = static_cast<uint8_t>(fixedLength - kSpecialIOFixedLengthBias);
    return SendRecord(unit, output,
                      static_cast<int32_t>(content.length() + kSpecialIORecordHeaderBytes));
}

// The compilation walk lives beside the builder so that the builder is built
// into it (flatten): its entry and exit, with six saved registers, are paid
// once per channel instead of once per unit.
__attribute__((flatten)) int32_t CPhNX640RKSpecialIOHandle::Compile(const UnitId* first,
                                                                    uint32_t count) {
    return CompileRun(first, count, [this](const UnitId* unit) { return BuildRecord(unit); });
}

int32_t CPhNX640RKSpecialIOHandle::WriteRecord(const UnitId* unit,
                                               const SpecialIORecordBuffer* record) {
    // The builder never fills more; a record that claims more is withheld
    // before a byte of it is read.
    if (record->contentLength > kMaxSpecialIOContent) {
        ReportOn(unit, kSpecialIORecordTooLongMessage);
        return 0;
    }
    uint8_t output[kMaxCompiledRecordBytes];
    output[0] = static_cast<uint8_t>(record->fixedLength - kSpecialIOFixedLengthBias);
    std::memcpy(output + kSpecialIORecordHeaderBytes, record->content, record->contentLength);
    return SendRecord(unit, output, static_cast<int32_t>(record->contentLength) + 1);
}
