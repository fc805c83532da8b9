// The compiled drive record: built from the drive's parameters and two of its
// definition values, checked, and handed to the host with two header bytes.
//
// Record bytes: [0] fixed block length F, [1] drive type length T, then the
// fixed block (parameters 2 to 5, byte 9 replaced by the position byte), the
// drive type, the drive type checking mask, the used-dataset, high-priority
// and usage-1 masks (one byte each) and the N dataset ids.
#include <cstddef>
#include <cstring>

#include "host/ph_codes.h"
#include "host/ph_records.h"
#include "plugin/CPhNX640RK.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/RecordParts.h"

namespace {

constexpr int32_t kDriveTypeIndex = 0;
constexpr int32_t kTypeCheckingMaskIndex = 1;

constexpr uint8_t kBasicTemplate = 1;
constexpr uint8_t kExtensionTemplate = 2;

static_assert(kDriveRecordHeaderBytes + kMaxDriveContent == kMaxCompiledRecordBytes);
static_assert(kMaxDriveContent <= sizeof(DriveRecordBuffer::content));

// The longest fixed block that the host can deliver: four parameters of at
// most 255 bytes. The builder's storage has room for it, so that its parts
// are stored without a bound check, and room behind a record of the largest
// size for all eight dataset ids in one move.
constexpr uint32_t kLongestFixedBlock =
    (kDriveLastFixedParameter - kDriveFirstFixedParameter + 1) * 255u;
constexpr uint32_t kDriveStorageBytes = kDriveRecordHeaderBytes + kLongestFixedBlock;
static_assert(kDriveStorageBytes >= kMaxCompiledRecordBytes + kMaxDriveDatasets);

}  // namespace

inline uint8_t CPhNX640RKDriveHandle::PositionByte(const UnitId* unit, uint8_t templateKind,
                                                   int32_t* status) {
    const uint16_t position = ReadPosition(unit, status);
    const uint8_t lowByte = static_cast<uint8_t>(position & 0xFFu);
    if (templateKind == kBasicTemplate) {
        lastBasicPosition_ = static_cast<int16_t>(position);
        return lowByte;
    }
    if (templateKind == kExtensionTemplate) {
        // An extension belongs right behind the basic template it extends.
        // The check is made only when the last drive analysis marked drives.
        const int8_t* drivesMarked = plugIn_->DrivesMarked();
        if (drivesMarked != nullptr && *drivesMarked != 0 &&
            static_cast<int32_t>(position) != lastBasicPosition_ + 1) {
            ReportOn(unit, kTemplateAdjacencyMessage);
        }
        return static_cast<uint8_t>(lowByte - 1);
    }
    return lowByte;
}

// Built straight into the buffer that the host receives, in the order of the
// host calls: the dataset count, the template kind, the fixed block, the
// dataset entries, then the two definition values.
int32_t CPhNX640RKDriveHandle::BuildRecord(const UnitId* unit) {
    // The unit tree is read from the handle at each call, not kept in a local:
    // the load takes the place of the register move that the call needs
    // anyway, and the register stays free for the build's own state.
    const UnitId id = *unit;
    uint8_t output[kDriveStorageBytes];
    RecordContent content(output + kDriveRecordHeaderBytes, kMaxDriveContent);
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
        if (datasetCount > kMaxDriveDatasets) {
            ReportOn(unit, kTooManyDriveDatasetsMessage);
            return 0;
        }
    }

    data = nullptr;
    length = 0;
    lastResult =
        unitTree_->GetParameterValue(id, kDriveTemplateKindParameter, &data, &length, 0, &status);
    uint8_t templateKind = 0;
    if (lastResult == 0 && status == 0) templateKind = ValueByte(data, length, 0);

#pragma GCC unroll 4
    // The fixed block; a parameter that cannot be read is left out. The
    // drive's position takes the place of the parameter's own byte; the
    // location read's status stands until the next read.
    // Unrolled: the loop counter costs more than the few parts it walks.
    for (int32_t index = kDriveFirstFixedParameter; index <= kDriveLastFixedParameter; ++index) {
        data = nullptr;
        length = 0;
        lastResult = unitTree_->GetParameterValue(id, index, &data, &length, 0, &status);
        if (lastResult != 0 || status != 0) continue;
        const uint32_t start = content.AppendFixed(data, length);
        if (kDrivePositionByteOffset - start < static_cast<uint32_t>(length)) {
            content.Set(kDrivePositionByteOffset, PositionByte(unit, templateKind, &status));
        }
    }
    const uint32_t fixedLength = content.length();

    // Zeroed, so that all of it can move as one piece into the record.
    uint8_t datasetIds[kMaxDriveDatasets] = {};
    DatasetMasks masks;
    // A copy for the entry walk, which keeps it in a register in this
    // builder (the special I/O builder does better reading the handle's).
    IPhUnitTree* const entryTree = unitTree_;
    lastResult = ReadDatasetEntries(entryTree, id, kDriveFirstDatasetParameter, datasetCount, &data,
                                    &length, lastResult, &status, datasetIds, masks,
                                    [this, unit] { ReportOn(unit, kDatasetIdMessage); });
    // Only the last host call of the parameters decides; earlier failures
    // were passed over.
    if (lastResult != 0 || status != 0) return status;

    // One length for both reads: a mask read that delivers no length leaves
    // the drive type's, so that only lengths the host gave are compared.
    const uint8_t* bytes = nullptr;
    uint16_t definitionLength = 0;
    lastResult = unitTree_->GetDefinitionValue(id, kDriveTypeIndex, kByteStringValueKind, &bytes,
                                               &definitionLength, &status);
    const uint16_t typeLength = definitionLength;
    if (lastResult == 0 && status == 0) {
        content.Append(bytes, definitionLength);
        bytes = nullptr;
        lastResult = unitTree_->GetDefinitionValue(id, kTypeCheckingMaskIndex, kByteStringValueKind,
                                                   &bytes, &definitionLength, &status);
        if (definitionLength != typeLength) ReportOn(unit, kDriveMaskLengthMessage);
        if (lastResult == 0 && status == 0) content.Append(bytes, definitionLength);
    }

    if (masks.UnusedHighPriority()) {
        ReportOn(unit, kUnusedHighPriorityMessage);
        return status;
    }

    // A definition read that returned nonzero with status 0 copied nothing:
    // such a record is never let out.
    if (lastResult == 1 || (lastResult != 0 && status == 0)) status = 1;
    if (status != 0) return status;

    uint8_t* tail = content.Reserve(kDriveRecordMaskBytes + datasetCount);
    // Every read was made as for a record that fits, so that the other
    // findings and the host's failures come out as they would.
    if (tail == nullptr) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    tail[0] = static_cast<uint8_t>(masks.used);
    tail[1] = static_cast<uint8_t>(masks.highPriority);
    tail[2] = static_cast<uint8_t>(masks.usageOne);
#ifdef NX640_TEST_ALTERED_RECORD
    // A build for the tests alone: its drive records differ from the
    // component's in one byte, the usage-1 mask's lowest bit, for the tests
    // that compare two builds to find.
    tail[2] ^= 1u;
#endif
    // All eight ids in one move: the storage has room behind the longest
    // record, and the bytes past its length are never handed out.
    std::memcpy(tail + kDriveRecordMaskBytes, datasetIds, sizeof datasetIds);
    output[0] = static_cast<uint8_t>(fixedLength);
    output[1] = static_cast<uint8_t>(typeLength);
    return SendRecord(unit, output,
                      static_cast<int32_t>(content.length() + kDriveRecordHeaderBytes));
}

// The compilation walk lives beside the builder so that the builder is built
// into it (flatten): its entry and exit, with six saved registers, are paid
// once per channel instead of once per drive.
__attribute__((flatten)) int32_t CPhNX640RKDriveHandle::Compile(const UnitId* first,
                                                                uint32_t count) {
    return CompileRun(first, count, [this](const UnitId* unit) { return BuildRecord(unit); });
}

int32_t CPhNX640RKDriveHandle::WriteRecord(const UnitId* unit, const DriveRecordBuffer* record) {
    // The builder never fills more; a record that claims more is withheld
    // before a byte of it is read.
    if (record->contentLength > kMaxDriveContent) {
        ReportOn(unit, kRecordTooLongMessage);
        return 0;
    }
    uint8_t output[kMaxCompiledRecordBytes];
    output[0] = record->fixedLength;
    output[1] = record->typeLength;
    std::memcpy(output + kDriveRecordHeaderBytes, record->content, record->contentLength);
    return SendRecord(unit, output, static_cast<int32_t>(record->contentLength) + 2);
}
