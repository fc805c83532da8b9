// Starts GoogleTest's watcher thread and waits until the loader has attached it.
#include "tests/main/watcher_thread.h"

#include <windows.h>

#include <atomic>

#include "gtest/gtest.h"

namespace {

// The event that the next thread to attach sets. A TLS callback takes no
// argument of ours, so the loader can only reach it through this variable; it
// is null except while StartGoogleTestWatcherThread waits.
std::atomic<HANDLE> threadAttached{nullptr};

// The loader calls this in every new thread of the program, after Wine has
// finished setting the thread up and before the thread's own function runs.
void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH) return;
    HANDLE event = threadAttached.load();
    if (event != nullptr) SetEvent(event);
}

}  // namespace

// The C runtime's TLS directory calls every pointer placed between its
// .CRT$XLA and .CRT$XLZ sections; "used" keeps the otherwise unreferenced
// pointer in the program.
extern "C" __attribute__((section(".CRT$XLY"), used))
const PIMAGE_TLS_CALLBACK nx640TestThreadCallback = OnThreadEvent;

namespace testmain {

bool StartGoogleTestWatcherThread(std::chrono::milliseconds timeout) {
    // Never closed: a thread that has just read the handle may still set it
    // after the wait below has ended, so it stays valid until the process exits.
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return false;
    threadAttached.store(event);
    {
        // The main thread's first use of a GoogleTest thread-local: GoogleTest
        // starts its watcher for the main thread here.
        SCOPED_TRACE("starting GoogleTest's thread watcher");
    }
    const DWORD waited = WaitForSingleObject(event, static_cast<DWORD>(timeout.count()));
    threadAttached.store(nullptr);
    return waited == WAIT_OBJECT_0;
}

}  // namespace testmain
