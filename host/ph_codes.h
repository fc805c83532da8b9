// The codes that the plug-in's layers share with each other and with the host:
// status kinds and their bits, channel kind codes, message numbers and
// severities, and the plug-in's own status for a channel without a handle.
// The passes (plugin/) and the sub-unit handles (subunits/) both read them
// here, so neither depends on the other for a constant.
#pragma once

#include <cstdint>

// Status kinds of GetUnitStatus and SetUnitStatus.
inline constexpr int32_t kChangeBitsKind = 0;  // kind 0: change bits 0x0001 to 0x0008
inline constexpr int32_t kDueBitsKind = 1;     // kind 1: what the compilation is to write
// Kind-1 bits.
inline constexpr uint16_t kUnitDataDue = 0x0001;
inline constexpr uint16_t kCompiledDataDue = 0x0002;

// Channel kind codes, definition 0 of a channel. Any other code is
// unsupported: the channel gets no handle.
inline constexpr int32_t kDriveChannel = 0;
inline constexpr int32_t kSpecialIOChannel = 1;
inline constexpr int32_t kChannelWithoutHandle = 3;

// Status of a handle walk or the handle factory when no handle could be made.
inline constexpr int32_t kNoHandleStatus = 14;

// The numbered messages; the text of each is in plugin/messages.cpp. An
// unscoped enumeration over uint32_t, so that a number passes wherever the
// reporter takes one and numbers without a name (unknown ones) still can.
enum MessageNumber : uint32_t {
    kEmptyChannelMessage = 0,
    // Also what a channel gets whose handle could not be made.
    kNoHandleMessage = 1,
    kAnalyzeSucceededMessage = 2,
    kAnalyzeFailedMessage = 3,
    kCompileSucceededMessage = 4,
    kCompileFailedMessage = 5,
    kDriveMaskLengthMessage = 6,
    // In the table for hosts that look texts up; no walk reports it.
    kSpecialIOMaskLengthMessage = 7,
    kUnusedHighPriorityMessage = 8,
    kDatasetIdMessage = 9,
    kTemplateAdjacencyMessage = 10,
    kTooManyDrivesMessage = 11,
    kTooManySpecialIOMessage = 12,
    // A record that cannot be built: it is withheld, the finding is reported
    // on the sub-unit and the walk goes on, as for any configuration finding.
    kTooManyDriveDatasetsMessage = 13,
    kTooManySpecialIODatasetsMessage = 14,
    // A drive record past 108 bytes.
    kRecordTooLongMessage = 15,
    // A special I/O record past 107 bytes.
    kSpecialIORecordTooLongMessage = 16,
};

// Message values that mean "none".
inline constexpr uint16_t kNoValue = 0xFFFF;

// Severities of the reporter: 0 information, 1 warning, any other value error.
inline constexpr int32_t kSeverityInfo = 0;
inline constexpr int32_t kSeverityWarning = 1;
inline constexpr int32_t kSeverityError = 2;
