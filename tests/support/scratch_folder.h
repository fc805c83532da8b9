// A temporary folder of the running test's own, for the files it writes.
#pragma once

#include <string>

namespace testsupport {

// The running test's folder in the temporary folder (TEST_TMPDIR, TMPDIR or
// TEMP), made on first use under a name that no other test, program or run of
// the suite has at that moment, so that two runs on one machine keep apart.
// It is removed with all it holds when the test ends, passed or failed.
std::string ScratchFolder();

// Makes the test program remove each test's folder when the test ends; the
// test main calls it once before the tests run.
void RemoveScratchFoldersAfterEachTest();

}  // namespace testsupport
