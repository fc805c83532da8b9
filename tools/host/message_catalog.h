// The plug-in's numbered messages as its users know them, so that the report
// can give the number of a message that the log received as text.
#pragma once

#include <optional>
#include <string>

namespace host {

// The number whose text this is; 13 stands for the default text that every
// number above 12 gets; nothing for a text the plug-in does not send.
std::optional<int> MessageNumber(const std::string& text);

// Closing messages: 2/3 of the analysis, 4/5 of the compilation.
constexpr int kAnalyzeSucceeded = 2;
constexpr int kAnalyzeFailed = 3;
constexpr int kCompileSucceeded = 4;
constexpr int kCompileFailed = 5;
constexpr int kOtherNumber = 13;

}  // namespace host
