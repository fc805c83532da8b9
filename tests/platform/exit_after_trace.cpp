// A test program whose only test ends right after its first SCOPED_TRACE, so
// that the program exits a moment after GoogleTest's thread-locals are first
// used: the exit that crashed under 32-bit Wine while GoogleTest's watcher
// thread was still starting. run_many.sh runs it many times at once and checks
// every run's exit.
#include "gtest/gtest.h"

TEST(ExitAfterTraceTest, ExitsRightAfterATrace) {
    SCOPED_TRACE("the last step of this program");
    SUCCEED();
}
