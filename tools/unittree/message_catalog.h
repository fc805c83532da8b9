// The plug-in's numbered messages as a host knows them: the log receives only
// the text, and a host that shows the number must look it up.
#pragma once

#include <optional>
#include <string>

#include "host/ph_codes.h"

namespace unittree {

// The number whose text this is; 17 stands for the default text that every
// number above 16 gets; nothing for a text the plug-in does not send.
std::optional<int> MessageNumber(const std::string& text);
// The text of message `number`; numbers above 16 give the default text.
std::string MessageText(int number);

// Closing messages: 2/3 of the analysis, 4/5 of the compilation.
constexpr int kAnalyzeSucceeded = kAnalyzeSucceededMessage;
constexpr int kAnalyzeFailed = kAnalyzeFailedMessage;
constexpr int kCompileSucceeded = kCompileSucceededMessage;
constexpr int kCompileFailed = kCompileFailedMessage;
constexpr int kOtherNumber = kSpecialIORecordTooLongMessage + 1;

}  // namespace unittree
