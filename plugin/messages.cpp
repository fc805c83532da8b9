// The numbered messages and the reporter that sends them to the host's log.
#include <cstring>

#include "host/ph_codes.h"
#include "plugin/CPhNX640RK.h"

namespace {

// The one text too long for a line; split here rather than inside the table,
// where two literals side by side would look like a missing comma.
constexpr char kUnusedHighPriorityText[] =
    "Not used Dataset has been set to High Priority! Check configuration of High Priority "
    "Dataset";

// Texts are sent exactly as users have always seen them, spelling included.
constexpr const char* kMessageTexts[] = {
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
};
constexpr const char kUnknownMessageText[] = "Unknown error occured";
constexpr uint32_t kMessageCount = sizeof kMessageTexts / sizeof kMessageTexts[0];
static_assert(kMessageCount == kRecordTooLongMessage + 1, "one text for every message number");

// Every message goes out with this code.
constexpr int32_t kMessageCode = 36;

}  // namespace

int32_t CPhNX640RK::GetMessageText(uint32_t number, const char** text, int32_t* length) {
    const char* chosen = number < kMessageCount ? kMessageTexts[number] : kUnknownMessageText;
    *text = chosen;
    *length = static_cast<int32_t>(std::strlen(chosen));
    return *length;
}

int32_t CPhNX640RK::ReportMessage(UnitId unit, uint32_t number, int32_t severity, uint16_t value1,
                                  uint16_t value2, uint16_t value3) {
    int32_t status = 0;
    // Cleared first so that a failed read never sends stack contents.
    UnitLocation location{};
    if (unitTree_ != nullptr) {
        unitTree_->GetUnitLocation(unit, &location, &status);
    }
    if (status != 0) {
        location.word[0] = 1;
        location.word[1] = 1;
    }
    const char* text = nullptr;
    int32_t length = 0;
    GetMessageText(number, &text, &length);
    if (messageLog_ != nullptr) {
        const uint16_t textLength = static_cast<uint16_t>(length);
        if (severity == kSeverityInfo) {
            messageLog_->ReportInfo(location, textLength, text, kMessageCode, value1, value2,
                                    value3);
        } else if (severity == kSeverityWarning) {
            messageLog_->ReportWarning(location, textLength, text, kMessageCode, value1, value2,
                                       value3);
        } else {
            messageLog_->ReportError(location, textLength, text, kMessageCode, value1, value2,
                                     value3);
        }
    }
    return status;
}

void CPhNX640RK::ReportChannelWithoutHandle(UnitId channel, int32_t status, uint32_t count) {
    if (status == 0 && count == 0) {
        ReportMessage(channel, kEmptyChannelMessage, kSeverityInfo, kNoValue, kNoValue, kNoValue);
    } else {
        ReportMessage(channel, kNoHandleMessage, kSeverityError, kNoValue, kNoValue, kNoValue);
    }
}
