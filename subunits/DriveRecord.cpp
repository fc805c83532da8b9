// The compiled drive record: built from the drive's parameters and two of its
// definition values, checked, and handed to the host with two header bytes.
//
// Record bytes: [0] fixed block length F, [1] drive type length T, then the
// fixed block (parameters 2 to 5, byte 9 replaced by the position byte), the
// drive type, the drive type checking mask, the used-dataset, high-priority
// and usage-1 masks (one byte each) and the N dataset ids.
#include <cstddef>

#include "plugin/CPhNX640RK.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/RecordParts.h"

namespace {

constexpr int32_t kByteStringValue = 3;  // definition read of host-owned bytes
constexpr int32_t kDriveTypeIndex = 0;
constexpr int32_t kTypeCheckingMaskIndex = 1;

// Parameter indexes.
constexpr uint8_t kDatasetCountIndex = 0;
constexpr uint8_t kTemplateKindIndex = 1;
constexpr uint8_t kLastFixedIndex = 5;
constexpr uint8_t kFirstDatasetIndex = 6;

constexpr uint8_t kBasicTemplate = 1;
constexpr uint8_t kExtensionTemplate = 2;

// Content offset of the position byte within the fixed block.
constexpr size_t kPositionByteOffset = 9;

constexpr size_t kHeaderBytes = 2;
constexpr size_t kOutputBytes = 108;
static_assert(kHeaderBytes + kMaxDriveContent == kOutputBytes);
static_assert(kMaxDriveContent <= sizeof(DriveRecordBuffer::content));

}  // namespace

int32_t CPhNX640RKDriveHandle::BuildRecord(const UnitId* unit) {
    DriveRecordBuffer record;
    // Refuses every byte past the content area and remembers it: such a
    // record is withheld, however many bytes the host delivered.
    BoundedWriter content(record.content, kMaxDriveContent);
    uint8_t datasetCount = 0;
    uint8_t templateKind = 0;
    uint8_t datasetIds[kMaxDriveDatasets] = {};
    DatasetMasks masks;
    int32_t status = 0;
    HRESULT lastResult = 0;

    // The bound grows with the count read at index 0, which is refused above
    // 8, so the 8-bit index cannot wrap.
    for (uint8_t index = 0; index < datasetCount + kFirstDatasetIndex; ++index) {
        const uint8_t* data = nullptr;
        uint8_t length = 0;
        lastResult = unitTree_->GetParameterValue(*unit, index, &data, &length, 0, &status);
        // A parameter that cannot be read is left out.
        if (lastResult != 0 || status != 0) continue;
        if (index == kDatasetCountIndex) {
            datasetCount = ValueByte(data, length, 0);
            // The entries have nowhere to go: nothing more is read.
            if (datasetCount > kMaxDriveDatasets) {
                ReportOn(unit, kTooManyDriveDatasetsMessage);
                return 0;
            }
        } else if (index == kTemplateKindIndex) {
            templateKind = ValueByte(data, length, 0);
        } else if (index <= kLastFixedIndex) {
            const size_t start = content.position();
            const size_t stored = content.Append(data, length);
            // The drive's position takes the place of the parameter's own
            // byte; the location read's status stands until the next read.
            if (start <= kPositionByteOffset && kPositionByteOffset < start + stored) {
                content.Replace(kPositionByteOffset, PositionByte(unit, templateKind, &status));
            }
            record.contentLength = static_cast<uint8_t>(record.contentLength + length);
        } else {
            const unsigned entry = index - kFirstDatasetIndex;
            datasetIds[entry] = ValueByte(data, length, 0);
            const bool used =
                masks.Add(entry, ValueByte(data, length, 1), ValueByte(data, length, 2));
            if (used && datasetIds[entry] == 0) ReportOn(unit, kDatasetIdMessage);
        }
    }
    // Only the last host call of the parameters decides; earlier failures
    // were passed over.
    if (lastResult != 0 || status != 0) return status;
    record.fixedLength = record.contentLength;

    // One length for both reads: a mask read that delivers no length leaves
    // the drive type's, so that only lengths the host gave are compared.
    uint16_t length = 0;
    uint16_t typeLength = 0;
    for (int32_t index = kDriveTypeIndex; index <= kTypeCheckingMaskIndex; ++index) {
        const uint8_t* data = nullptr;
        lastResult =
            unitTree_->GetDefinitionValue(*unit, index, kByteStringValue, &data, &length, &status);
        if (index == kDriveTypeIndex) {
            typeLength = length;
            record.typeLength = static_cast<uint8_t>(length);
        } else if (length != typeLength) {
            ReportOn(unit, kMaskLengthMessage);
        }
        const bool read = status == 0 && lastResult == 0;
        if (read) content.Append(data, length);
        // Counted even when the read failed; the record is then withheld below.
        record.contentLength = static_cast<uint8_t>(record.contentLength + (length & 0xFFu));
        if (!read) break;
    }

    if (masks.UnusedHighPriority()) {
        ReportOn(unit, kUnusedHighPriorityMessage);
        return status;
    }

    content.Put(static_cast<uint8_t>(masks.used));
    content.Put(static_cast<uint8_t>(masks.highPriority));
    content.Put(static_cast<uint8_t>(masks.usageOne));
    for (uint8_t entry = 0; entry < datasetCount; ++entry) content.Put(datasetIds[entry]);
    record.contentLength = static_cast<uint8_t>(record.contentLength + datasetCount + 3);

    // A definition read that returned nonzero with status 0 copied nothing,
    // although its length was counted: such a record is never let out.
    if (lastResult == 1 || (lastResult != 0 && status == 0)) status = 1;
    if (status != 0) return status;
    // Every read was made as for a record that fits, so that the other
    // findings and the host's failures come out as they would.
    if (content.overflowed()) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    return WriteRecord(unit, &record);
}

uint8_t CPhNX640RKDriveHandle::PositionByte(const UnitId* unit, uint8_t templateKind,
                                            int32_t* status) {
    const uint16_t position = ReadPosition(unit, status);
    const uint8_t lowByte = static_cast<uint8_t>(position & 0xFFu);
    if (templateKind == kBasicTemplate) {
        lastBasicPosition = static_cast<int16_t>(position);
        return lowByte;
    }
    if (templateKind == kExtensionTemplate) {
        // An extension belongs right behind the basic template it extends.
        // The check is made only when the last drive analysis marked drives.
        const int8_t* drivesMarked = plugIn_->DrivesMarked();
        if (drivesMarked != nullptr && *drivesMarked != 0 &&
            static_cast<int32_t>(position) != lastBasicPosition + 1) {
            ReportOn(unit, kTemplateAdjacencyMessage);
        }
        return static_cast<uint8_t>(lowByte - 1);
    }
    return lowByte;
}

int32_t CPhNX640RKDriveHandle::WriteRecord(const UnitId* unit, const DriveRecordBuffer* record) {
    // The builder never fills more; a record that claims more is withheld
    // before a byte of it is read.
    if (record->contentLength > kMaxDriveContent) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    uint8_t output[kOutputBytes];
    BoundedWriter writer(output, sizeof output);
    writer.Put(record->fixedLength);
    writer.Put(record->typeLength);
    writer.Append(record->content, record->contentLength);
    const int32_t length = static_cast<int32_t>(record->contentLength) + 2;
    int32_t status = 0;
    if (unitTree_->SetCompiledData(*unit, output, length, &status) == 1) status = 1;
    return status;
}
