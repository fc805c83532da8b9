// The texts of the numbered messages, exactly as the plug-in sends them
// (spelling included: users and their tools have always seen these). The
// plug-in's reporter sends them; hosts that show a message's number look the
// text up here, so the two can never drift apart.
#pragma once

#include <cstdint>

#include "host/ph_codes.h"

// The one text too long for a line; split here rather than inside the table,
// where two literals side by side would look like a missing comma.
inline constexpr char kUnusedHighPriorityText[] =
    "Not used Dataset has been set to High Priority! Check configuration of High Priority "
    "Dataset";

inline constexpr const char* kMessageTexts[] = {
    "Drive Channel or Special IO Channel does not contain any sub units",
    "Sub Unit object could not be created. Analyze or compilation of Drive or Special IO failed",
    "Ph NX640 successful analyze.",
    "Ph NX640 unsuccessful analyze.",
    "Ph NX640 successful compilation.",
    "Ph NX640 unsuccessful compilation.",
    "Drive Type Checking Mask lenght does not match length of Drive Type!",
    "Special I/O Type Checking Mask lenght does not match length of Drive Type!",
    kUnusedHighPriorityText,
    "Dataset ID must be entered if Dataset is used",
    "Drive Template (extension) must follow directly after Drive Template (basic)",
    "Too many Drives! Maximum number of Drives is 24",
    "Too many Special I/O! Maximum number of Special I/O is 12",
    "Too many Datasets! Maximum number of Datasets is 8",
    "Too many Datasets! Maximum number of Datasets is 10",
    "Compiled data too long! Maximum length is 108 bytes",
    "Compiled data too long! Maximum length is 107 bytes",
};
// What every number without a text of its own gets.
inline constexpr char kUnknownMessageText[] = "Unknown error occured";
inline constexpr uint32_t kMessageCount = sizeof kMessageTexts / sizeof kMessageTexts[0];
static_assert(kMessageCount == kSpecialIORecordTooLongMessage + 1,
              "one text for every message number");
