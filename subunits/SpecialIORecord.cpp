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

constexpr uint16_t SwapBytes(uint16_t word) {
    return static_cast<uint16_t>((word << 8) | (word >> 8));
}

// Stores the three masks, each high byte first, as one move.
void PutMasks(uint8_t* target, uint16_t used, uint16_t highPriority, uint16_t usageOne) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint16_t words[3] = {SwapBytes(used), SwapBytes(highPriority), SwapBytes(usageOne)};
        std::memcpy(target, words, sizeof words);
    } else {
        const uint16_t words[3] = {used, highPriority, usageOne};
        std::memcpy(target, words, sizeof words);
    }
}

}  // namespace

// Built straight into the buffer that the host receives, in the order of the
// host calls: the dataset count, the fixed block, the dataset entries.
int32_t CPhNX640RKSpecialIOHandle::BuildRecord(const UnitId* unit) {
    IPhUnitTree* const tree = unitTree_;
    const UnitId id = *unit;
    uint8_t output[kMaxCompiledRecordBytes];
    RecordContent content(output + kSpecialIORecordHeaderBytes, kMaxSpecialIOContent);
    int32_t status = 0;
    HRESULT lastResult = 0;
    const uint8_t* data = nullptr;
    uint8_t length = 0;

    lastResult = tree->GetParameterValue(id, kDatasetCountParameter, &data, &length, 0, &status);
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
        lastResult = tree->GetParameterValue(id, index, &data, &length, 0, &status);
        if (lastResult != 0 || status != 0) continue;
        const uint32_t start = content.Append(data, length);
        if (kSpecialIOPositionByteOffset - start < static_cast<uint32_t>(length)) {
            content.Set(kSpecialIOPositionByteOffset,
                        static_cast<uint8_t>(ReadPosition(unit, &status) & 0xFFu));
        }
    }
    const uint32_t fixedLength = content.length();

    // The dataset ids go straight to their place behind the masks; when the
    // record would not fit they go to scratch storage, and the record is
    // withheld below.
    uint8_t* const masksAndIds = content.Reserve(kSpecialIORecordMaskBytes + datasetCount);
    uint8_t scratchIds[kMaxSpecialIODatasets];
    uint8_t* const datasetIds =
        masksAndIds != nullptr ? masksAndIds + kSpecialIORecordMaskBytes : scratchIds;
    DatasetMasks masks;
    lastResult = ReadDatasetEntries(tree, id, kSpecialIOFirstDatasetParameter, datasetCount, &data,
                                    &length, lastResult, &status, datasetIds, masks,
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
    if (masksAndIds == nullptr) {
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
