#!/usr/bin/env bash
# The whole test suite, in three legs: the native build, the native build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit Windows build
# under Wine. A leg that cannot run fails the run; none is skipped.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/install-deps.sh"

legs=()
run_leg() {
  local name=$1
  shift
  echo "=== leg: $name"
  "$@"
  legs+=("$name")
}

native_leg() {
  cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build/native" -j "$jobs"
  ctest --test-dir "$build/native" --output-on-failure -j "$jobs"
}

sanitizer_leg() {
  cmake -S "$root" -B "$build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DNX640_SANITIZE=ON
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
  cmake -S "$root" -B "$build/windows" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
  cmake --build "$build/windows" -j "$jobs"
  local result=0
  ctest --test-dir "$build/windows" --output-on-failure -j "$jobs" || result=$?
  if ((result != 0)); then
    windows_rerun_crashes_after_pass || result=$?
  fi
  wineserver -w
  return $result
}

# Under Wine, a test program now and then crashes after GoogleTest has
# reported every test of it passed, while the process exits; it has not
# happened natively or when the same program is run again. Such tests, and
# only those, are run once more; a test that failed an assertion, or whose
# program did not get as far as its pass line, still fails the leg.
windows_rerun_crashes_after_pass() {
  local log="$build/windows/Testing/Temporary/LastTest.log"
  local failed="$build/windows/Testing/Temporary/LastTestsFailed.log"
  [[ -f $log && -f $failed ]] || return 1
  local names=() name
  while IFS=: read -r _ name; do
    names+=("$name")
  done <"$failed"
  local crashed=()
  for name in "${names[@]}"; do
    # The output block of that test: passed, and then marked failed.
    if awk -v test="$name" '
        $0 ~ /^[0-9]+\/[0-9]+ Test: / { inside = ($3 == test) }
        inside && /^\[  PASSED  \] / { passed = 1 }
        inside && /^\[  FAILED  \] / { failedAssertion = 1 }
        END { exit !(passed && !failedAssertion) }' "$log"; then
      crashed+=("$name")
    else
      echo "windows: $name failed before or in its tests; not run again"
      return 1
    fi
  done
  ((${#crashed[@]} > 0)) || return 1
  echo "windows: crashed after passing, running once more: ${crashed[*]}"
  # GoogleTest names hold letters, digits, '_', '/' and '.'; only '.' needs escaping.
  local pattern="" sep=""
  for name in "${crashed[@]}"; do
    pattern+="$sep^${name//./\\.}\$"
    sep="|"
  done
  ctest --test-dir "$build/windows" --output-on-failure -R "$pattern"
}

# Fuzzing (fuzz/, see README "Fuzzing"): the clang build of the libFuzzer
# targets, the replay of their seed corpora in CTest, then a short run of each
# target (NX640_FUZZ_SECONDS, 25 by default); any finding fails the leg.
fuzz_leg() {
  cmake -S "$root/fuzz" -B "$build/fuzz" -DCMAKE_CXX_COMPILER=clang++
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
run_leg fuzz fuzz_leg
run_leg sanitizers sanitizer_leg
run_leg windows windows_leg

echo "=== all legs passed: ${legs[*]}"
