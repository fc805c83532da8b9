#!/usr/bin/env bash
# The whole test suite, in five legs: the native build, the native build with
# clang, the libFuzzer targets (clang), the native build under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the 32-bit Windows build under Wine. A leg
# that cannot run fails the run; none is skipped.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/install-deps.sh"

# Each leg's configuration is a preset of CMakePresets.json (fuzz/'s for the
# fuzz leg), built in a folder of its own under $build.
# configure PRESET [CACHE-OPTIONS...]
configure() {
  local preset=$1 source=$root
  shift
  [[ $preset == fuzz ]] && source=$root/fuzz
  cmake -S "$source" --preset "$preset" -B "$build/$preset" "$@"
}

legs=()
run_leg() {
  local name=$1
  shift
  echo "=== leg: $name"
  "$@"
  legs+=("$name")
}

# The native leg also installs the .deb in a bare Debian 12 (debootstrap). Its
# folder may be the Quick start's, configured without the tests.
native_leg() {
  configure native -DNX640_CHROOT_TEST=ON
  cmake --build "$build/native" -j "$jobs"
  ctest --test-dir "$build/native" --output-on-failure -j "$jobs"
}

# Everything built again with clang, warnings as errors as in every build, and
# its tests run: the code must build clean under both compilers. clang-tidy
# checks the product's sources as they are compiled (the repository's
# .clang-tidy; a finding fails the build), so they cannot drift from it; the
# tests and benchmarks are left out (tests/CMakeLists.txt says why).
clang_leg() {
  configure clang
  cmake --build "$build/clang" -j "$jobs"
  ctest --test-dir "$build/clang" --output-on-failure -j "$jobs"
}

sanitizer_leg() {
  configure sanitize
  cmake --build "$build/sanitize" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs"
}

windows_leg() {
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    wine wineboot -i
    wineserver -w
  fi
  configure windows
  cmake --build "$build/windows" -j "$jobs"
  # One wineserver, and Wine's services, for the whole run, started here on
  # /dev/null. A server that a test program starts, and its services, inherit
  # that program's standard error, and CTest waits for the test until they
  # have exited, seconds after it: tests that ran one at a time (those that
  # share the registry lock) each started a server anew and took minutes
  # together. A server of this prefix left by an interrupted run would refuse
  # the persistent one.
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  local result=0
  ctest --test-dir "$build/windows" --output-on-failure -j "$jobs" || result=$?
  wineserver -k
  wineserver -w
  return $result
}

# Fuzzing (fuzz/, see docs/testing.md): the clang build of the libFuzzer
# targets, the replay of their seed corpora in CTest, then a short run of each
# target (NX640_FUZZ_SECONDS, 25 by default); any finding fails the leg.
fuzz_leg() {
  configure fuzz
  cmake --build "$build/fuzz" -j "$jobs"
  ctest --test-dir "$build/fuzz" --output-on-failure -j "$jobs"
  mkdir -p "$build/fuzz/logs"
  local target log
  for target in host registry config; do
    log="$build/fuzz/logs/$target.log"
    echo "fuzzing $target for ${NX640_FUZZ_SECONDS:-25} s (log: $log)"
    if ! NX640_FUZZ_BUILD_DIR="$build/fuzz" \
        "$root/scripts/fuzz.sh" "$target" "${NX640_FUZZ_SECONDS:-25}" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "fuzzing $target found a fault; the input is in $build/fuzz/findings/$target/" >&2
      return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$log"
  done
}

run_leg native native_leg
run_leg clang clang_leg
run_leg fuzz fuzz_leg
run_leg sanitizers sanitizer_leg
run_leg windows windows_leg

echo "=== all legs passed: ${legs[*]}"
