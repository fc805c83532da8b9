// The numbered messages and the reporter that sends them to the host's log.
#include <cstring>

#include "host/ph_codes.h"
#include "plugin/CPhNX640RK.h"
#include "plugin/message_texts.h"

namespace {

// Every message goes out with this code.
constexpr int32_t kMessageCode = 36;

}  // namespace

// Both out pointers are written unchecked, so neither may be null. The text is a constant that the
// caller must not free, and the length leaves out the terminating zero.
int32_t CPhNX640RK::GetMessageText(uint32_t number, const char** text, int32_t* length) {
    // The table has 17 texts, so 16 is the last number with its own; 17 gets the fallback text,
    // with length 21.
    const char* chosen = number < kMessageCount ? kMessageTexts[number] : kUnknownMessageText;
    *text = chosen;
    *length = static_cast<int32_t>(std::strlen(chosen));
    return *length;
}

// Returns the status of the location read, not of the logging; without a unit tree it is 0.
int32_t CPhNX640RK::ReportMessage(UnitId unit, uint32_t number, int32_t severity, uint16_t value1,
                                  uint16_t value2, uint16_t value3) {
    int32_t status = 0;
    // Cleared first so that a failed read never sends stack contents.
    UnitLocation location{};
    if (unitTree_ != nullptr) {
        unitTree_->GetUnitLocation(unit, &location, &status);
    }
    // A failed location read does not hold the message back: it goes out with 1 in the first two
    // location words.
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
            // Any severity other than info or warning ends up here, so an unknown one is logged as
            // an error.
            messageLog_->ReportError(location, textLength, text, kMessageCode, value1, value2,
                                     value3);
        }
    }
    return status;
}

void CPhNX640RK::ReportChannelWithoutHandle(UnitId channel, int32_t status, uint32_t count) {
    // Only a clean status with no sub-units counts as an empty channel. Status 0 with count 2 but
    // no handle is an error, and so is a nonzero status with count 0.
    if (status == 0 && count == 0) {
        ReportMessage(channel, kEmptyChannelMessage, kSeverityInfo, kNoValue, kNoValue, kNoValue);
    } else {
        ReportMessage(channel, kNoHandleMessage, kSeverityError, kNoValue, kNoValue, kNoValue);
    }
}
