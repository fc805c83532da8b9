// The compiled special I/O record: built from the unit's parameters, checked,
// and handed to the host with one header byte.
//
// Record bytes: [0] fixed block length F minus 3 (modulo 256), then the fixed
// block (parameters 1 and 2, byte 1 replaced by the position byte), the
// used-dataset, high-priority and usage-1 masks (two bytes each, high byte
// first) and the N dataset ids.
#include <cstddef>

#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "subunits/RecordParts.h"

namespace {

// Parameter indexes.
constexpr uint8_t kDatasetCountIndex = 0;
constexpr uint8_t kLastFixedIndex = 2;
constexpr uint8_t kFirstDatasetIndex = 3;

// Content offset of the position byte within the fixed block.
constexpr size_t kPositionByteOffset = 1;
// The header byte is the fixed block's length less this.
constexpr uint8_t kFixedLengthBias = 3;

constexpr size_t kOutputBytes = 108;
static_assert(1 + kMaxSpecialIOContent <= kOutputBytes);

void PutWord(BoundedWriter& writer, uint16_t word) {
    writer.Put(static_cast<uint8_t>(word >> 8));
    writer.Put(static_cast<uint8_t>(word & 0xFFu));
}

}  // namespace

int32_t CPhNX640RKSpecialIOHandle::BuildRecord(const UnitId* unit) {
    SpecialIORecordBuffer record;
    // Refuses every byte past the content area and remembers it: such a
    // record is withheld, however many bytes the host delivered.
    BoundedWriter content(record.content, kMaxSpecialIOContent);
    uint8_t datasetCount = 0;
    uint8_t datasetIds[kMaxSpecialIODatasets] = {};
    DatasetMasks masks;
    int32_t status = 0;
    HRESULT lastResult = 0;

    // The bound grows with the count read at index 0, which is refused above
    // 10, so the 8-bit index cannot wrap.
    for (uint8_t index = 0; index < datasetCount + kFirstDatasetIndex; ++index) {
        const uint8_t* data = nullptr;
        uint8_t length = 0;
        lastResult = unitTree_->GetParameterValue(*unit, index, &data, &length, 0, &status);
        // A parameter that cannot be read is left out.
        if (lastResult != 0 || status != 0) continue;
        if (index == kDatasetCountIndex) {
            datasetCount = ValueByte(data, length, 0);
            // The entries have nowhere to go: nothing more is read.
            if (datasetCount > kMaxSpecialIODatasets) {
                ReportOn(unit, kTooManySpecialIODatasetsMessage);
                return 0;
            }
        } else if (index <= kLastFixedIndex) {
            const size_t start = content.position();
            const size_t stored = content.Append(data, length);
            // The unit's position takes the place of the parameter's own
            // byte; the location read's status stands until the next read.
            if (start <= kPositionByteOffset && kPositionByteOffset < start + stored) {
                content.Replace(kPositionByteOffset,
                                static_cast<uint8_t>(ReadPosition(unit, &status) & 0xFFu));
            }
            record.fixedLength = static_cast<uint8_t>(record.fixedLength + length);
        } else {
            const unsigned entry = index - kFirstDatasetIndex;
            datasetIds[entry] = ValueByte(data, length, 0);
            const bool used =
                masks.Add(entry, ValueByte(data, length, 1), ValueByte(data, length, 2));
            if (used && datasetIds[entry] == 0) ReportOn(unit, kDatasetIdMessage);
        }
    }
    // Only the last host call of this step decides: the last parameter read,
    // or the location read when no read followed it.
    if (lastResult != 0 || status != 0) return status;

    if (masks.UnusedHighPriority()) {
        ReportOn(unit, kUnusedHighPriorityMessage);
        return status;
    }

    PutWord(content, masks.used);
    PutWord(content, masks.highPriority);
    PutWord(content, masks.usageOne);
    for (uint8_t entry = 0; entry < datasetCount; ++entry) content.Put(datasetIds[entry]);
    // Every read was made as for a record that fits, so that the other
    // findings and the host's failures come out as they would.
    if (content.overflowed()) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    record.contentLength = static_cast<uint8_t>(record.fixedLength + 6 + datasetCount);
    return WriteRecord(unit, &record);
}

int32_t CPhNX640RKSpecialIOHandle::WriteRecord(const UnitId* unit,
                                               const SpecialIORecordBuffer* record) {
    // The builder never fills more; a record that claims more is withheld
    // before a byte of it is read.
    if (record->contentLength > kMaxSpecialIOContent) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    uint8_t output[kOutputBytes];
    BoundedWriter writer(output, sizeof output);
    writer.Put(static_cast<uint8_t>(record->fixedLength - kFixedLengthBias));
    writer.Append(record->content, record->contentLength);
    const int32_t length = static_cast<int32_t>(record->contentLength) + 1;
    int32_t status = 0;
    if (unitTree_->SetCompiledData(*unit, output, length, &status) == 1) status = 1;
    return status;
}
