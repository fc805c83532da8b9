#!/usr/bin/env bash
# The whole ordinary test suite (the native build) under valgrind's memcheck:
# any leak, invalid access or use of an uninitialised value fails the run.
#   scripts/leakcheck.sh            # build in build/leakcheck, run every test
#   scripts/leakcheck.sh -R passes  # further options go to ctest
# Every test program runs under valgrind, and so do the programs it starts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_LEAKCHECK_BUILD_DIR:-$root/build/leakcheck}
jobs=$(nproc)

valgrind=(valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes
          --trace-children=yes --error-exitcode=1 --quiet)
# CMake runs test programs (and their discovery) through the emulator.
emulator=$(IFS=';'; echo "${valgrind[*]}")

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200 "$@"
