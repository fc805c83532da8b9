// The main function of every test program: GoogleMock's, plus the start of
// GoogleTest's watcher thread before the first test (see watcher_thread.h),
// and the removal of each test's scratch folder when the test ends.
#include <chrono>
#include <cstdio>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/main/watcher_thread.h"
#include "tests/support/scratch_folder.h"

int main(int argc, char** argv) {
    // GoogleMock's initialisation also initialises GoogleTest.
    testing::InitGoogleMock(&argc, argv);
    testsupport::RemoveScratchFoldersAfterEachTest();
    constexpr std::chrono::seconds watcherTimeout{30};
    if (!testmain::StartGoogleTestWatcherThread(watcherTimeout)) {
        std::fprintf(stderr,
                     "test main: GoogleTest's watcher thread did not start within %lld s; "
                     "the program may crash when it exits\n",
                     static_cast<long long>(watcherTimeout.count()));
    }
    return RUN_ALL_TESTS();
}
