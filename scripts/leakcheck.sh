#!/usr/bin/env bash
# The whole ordinary test suite (the native build) under valgrind's memcheck:
# any leak, invalid access or use of an uninitialised value fails the run.
#   scripts/leakcheck.sh            # build in build/leakcheck, run every test
#   scripts/leakcheck.sh -R Passes  # further options go to ctest
# Each test runs under valgrind, and so do the programs of ours it starts (not
# system tools such as nm, nor a forked child before it execs). Two kinds of
# test are left out; both run under LeakSanitizer in the sanitizer leg of the
# test command:
# - the footprint tests, the handle factory's out-of-memory test and the host
#   application's scale tests replace the program's operator new and delete
#   (to count allocations, or to fail one), and valgrind puts its own in their
#   place (the scale tests also cap a program's address space, which
#   valgrind's own needs exceed);
# - the stand-in registry's concurrent-writers test forks writers that end with
#   _exit, and valgrind checks the heap of every forked process at its exit,
#   failing the writer for blocks that only the parent frees.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_LEAKCHECK_BUILD_DIR:-$root/build/leakcheck}
jobs=$(nproc)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

# What "ctest -T memcheck" runs each test under.
cat >"$build/DartConfiguration.tcl" <<CONFIG
SourceDirectory: $root
BuildDirectory: $build
MemoryCheckType: Valgrind
MemoryCheckCommand: $(command -v valgrind)
MemoryCheckCommandOptions: --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --trace-children=yes --trace-children-skip=/usr/bin/*,/bin/* --child-silent-after-fork=yes --error-exitcode=1
CONFIG

result=0
ctest --test-dir "$build" -T memcheck --output-on-failure -j "$jobs" --timeout 1800 \
  -E 'FootprintTest|HandleFactoryTest.NoMemoryForTheHandle|StandInRegistryTest.ConcurrentWriters|LargePlantTest|DepthLimitTest|OutOfMemoryTest|CappedProgramTest' \
  "$@" || result=$?
# Name every log that holds an error, so that a failure says where to look.
if ((result != 0)); then
  grep -l -E 'ERROR SUMMARY: [1-9]|definitely lost: [1-9]|indirectly lost: [1-9]|possibly lost: [1-9]' \
    "$build"/Testing/Temporary/MemoryChecker.*.log 2>/dev/null || true
fi
exit $result
