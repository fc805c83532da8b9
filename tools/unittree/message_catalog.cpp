#include "tools/unittree/message_catalog.h"

namespace unittree {

namespace {

// Spelled exactly as the plug-in sends them.
const char* const kTexts[] = {
    "Drive Channel or Special IO Channel does not contain any sub units",
    "Sub Unit object could not be created. Analyze or compilation of Drive or Special IO failed",
    "Ph NX640 successful analyze.",
    "Ph NX640 unsuccessful analyze.",
    "Ph NX640 successful compilation.",
    "Ph NX640 unsuccessful compilation.",
    "Drive Type Checking Mask lenght does not match length of Drive Type!",
    "Special I/O Type Checking Mask lenght does not match length of Drive Type!",
    ("Not used Dataset has been set to High Priority! Check configuration of High Priority "
     "Dataset"),
    "Dataset ID must be entered if Dataset is used",
    "Drive Template (extension) must follow directly after Drive Template (basic)",
    "Too many Drives! Maximum number of Drives is 24",
    "Too many Special I/O! Maximum number of Special I/O is 12",
    "Too many Datasets! Maximum number of Datasets is 8",
    "Too many Datasets! Maximum number of Datasets is 10",
    "Compiled data too long! Maximum length is 108 bytes",
    "Unknown error occured",
};

}  // namespace

constexpr int kTextCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);

std::string MessageText(int number) {
    return kTexts[number >= 0 && number < kTextCount ? number : kOtherNumber];
}

std::optional<int> MessageNumber(const std::string& text) {
    for (int number = 0; number < kTextCount; ++number) {
        if (text == kTexts[number]) return number;
    }
    return std::nullopt;
}

}  // namespace unittree
