/*
 * Looks up a message's text by its number and the number by its text, both over kMessageTexts,
 * where the number is the index.
 */
#include "tools/unittree/message_catalog.h"

#include "plugin/message_texts.h"

namespace unittree {

static_assert(kOtherNumber == static_cast<int>(kMessageCount),
              "the default text follows the numbered ones");

std::string MessageText(int number) {
    // A negative number gets the default text too.
    if (number >= 0 && number < kOtherNumber) return kMessageTexts[number];
    return kUnknownMessageText;
}

std::optional<int> MessageNumber(const std::string& text) {
    for (int number = 0; number < kOtherNumber; ++number) {
        if (text == kMessageTexts[number]) return number;
    }
    if (text == kUnknownMessageText) return kOtherNumber;
    return std::nullopt;
}

}  // namespace unittree
