// nx640-host as a function of its arguments and streams, so that tests run it
// in process.
#pragma once

#include <istream>
#include <ostream>

namespace host {

// Exit statuses.
constexpr int kExitSuccess = 0;      // every pass closed successfully
constexpr int kExitPassFailed = 1;   // a pass closed unsuccessfully; validate --strict: warnings
constexpr int kExitBadInput = 2;     // bad file or bad arguments
constexpr int kExitNoPlugin = 3;     // the plug-in could not be loaded or activated
constexpr int kExitOutOfMemory = 4;  // the run needed more memory than it could have

// in is what the configuration "-" reads.
int RunHost(int argc, const char* const* argv, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace host
