// nx640-host as a function of its arguments, so that tests run it in process.
#pragma once

#include <ostream>

namespace host {

// Exit statuses.
constexpr int kExitSuccess = 0;      // every pass closed successfully
constexpr int kExitPassFailed = 1;   // a pass closed unsuccessfully
constexpr int kExitBadInput = 2;     // bad file or bad arguments
constexpr int kExitNoPlugin = 3;     // the plug-in could not be loaded or activated
constexpr int kExitOutOfMemory = 4;  // the run needed more memory than it could have

int RunHost(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace host
