// GoogleTest's per-thread watcher, started before the tests run.
#pragma once

#include <chrono>

namespace testmain {

// On Windows GoogleTest starts a watcher thread the first time a thread uses one
// of its thread-locals (SCOPED_TRACE does). 32-bit Wine 8 kills a process with
// SIGSEGV when it exits while such a thread is still inside Wine's own thread
// start-up, so a test that ends right after its first SCOPED_TRACE crashes now
// and then after it has passed. This starts the watcher on purpose and waits, at
// most `timeout`, until the new thread has attached to the program
// (DLL_THREAD_ATTACH); by then its start-up is over. Returns false when it did
// not attach in time. Elsewhere there is no watcher: returns true at once.
bool StartGoogleTestWatcherThread(std::chrono::milliseconds timeout);

}  // namespace testmain
