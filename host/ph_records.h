// What the plug-in writes into the unit tree, as plug-in and hosts both read
// it: the kinds in which definition values are read, the module record, the
// channel kind code, and the layout of the compiled records (header and mask
// sizes, the fixed blocks' parameters, where the position byte goes). The
// plug-in builds by these names, and a host that checks or decodes what it
// receives uses the same ones.
//
// C++14, with no dependence on a platform or a tool: hosts include it.
#pragma once

#include <cstdint>

// Kinds of a definition read (GetDefinitionValue's third argument).
constexpr int32_t kByteValueKind = 0;        // one byte at value
constexpr int32_t kNumberValueKind = 1;      // a uint32_t at value
constexpr int32_t kByteStringValueKind = 3;  // a pointer to host-owned bytes and their count

// The module record (unit data of a module): definitions 0 to 6, read in
// these kinds; a byte read keeps only the low byte.
constexpr int32_t kModuleRecordValues = 7;
constexpr int32_t kModuleRecordKinds[kModuleRecordValues] = {
    kNumberValueKind, kNumberValueKind, kNumberValueKind, kByteValueKind,
    kNumberValueKind, kByteValueKind,   kNumberValueKind};

// A channel's kind code (its unit data) is its definition 0, read as a
// number.
constexpr int32_t kKindCodeDefinition = 0;
constexpr int32_t kKindCodeValueKind = kNumberValueKind;

// The record of a channel without sub-units (kind code 3): the first bytes of
// its parameter 0, and where that has fewer, these default bytes.
constexpr uint32_t kChannelRecordBytes = 4;
constexpr uint8_t kDefaultChannelRecord[kChannelRecordBytes] = {1, 2, 3, 4};

// No compiled record of a sub-unit is longer.
constexpr uint32_t kMaxCompiledRecordBytes = 108;

// The compiled drive record: F, T, the fixed block (parameters 2 to 5), the
// drive type and its checking mask, three one-byte dataset masks (used, high
// priority, usage 1), then the N dataset ids from parameters 6 to 5 + N.
constexpr uint32_t kDriveRecordHeaderBytes = 2;
constexpr uint32_t kDriveRecordMaskBytes = 3;
constexpr int32_t kDriveFirstFixedParameter = 2;
constexpr int32_t kDriveLastFixedParameter = 5;
constexpr int32_t kDriveFirstDatasetParameter = 6;
// Byte of the fixed block that holds the position byte: the position's low
// byte, less 1 (modulo 256) for an extension template.
constexpr uint32_t kDrivePositionByteOffset = 9;

// The compiled special I/O record: F - 3 (modulo 256), the fixed block
// (parameters 1 and 2), three two-byte dataset masks, high byte first, then
// the N dataset ids from parameters 3 to 2 + N.
constexpr uint32_t kSpecialIORecordHeaderBytes = 1;
constexpr uint32_t kSpecialIORecordMaskBytes = 6;
constexpr int32_t kSpecialIOFirstFixedParameter = 1;
constexpr int32_t kSpecialIOLastFixedParameter = 2;
constexpr int32_t kSpecialIOFirstDatasetParameter = 3;
// The header byte is the fixed block's length less this.
constexpr uint8_t kSpecialIOFixedLengthBias = 3;
// Byte of the fixed block that holds the position's low byte.
constexpr uint32_t kSpecialIOPositionByteOffset = 1;

// Parameter 0 of a drive or special I/O unit: its byte 0 is N.
constexpr int32_t kDatasetCountParameter = 0;
// Parameter 1 of a drive: its byte 0 is the template kind.
constexpr int32_t kDriveTemplateKindParameter = 1;
