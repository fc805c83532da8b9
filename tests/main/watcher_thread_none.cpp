// Builds without GoogleTest's Windows watcher thread: nothing to start.
#include "tests/main/watcher_thread.h"

namespace testmain {

bool StartGoogleTestWatcherThread(std::chrono::milliseconds) { return true; }

}  // namespace testmain
