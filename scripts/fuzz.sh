#!/usr/bin/env bash
# Runs one fuzz target for a given time:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is host, registry or config. The target is built with clang in
# build/fuzz (NX640_FUZZ_BUILD_DIR to change it); the corpus it grows is kept in
# build/fuzz/work/TARGET, seeded from fuzz/corpus/TARGET, and a finding is
# written to build/fuzz/findings/TARGET/. Exits nonzero on any finding.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_FUZZ_BUILD_DIR:-$root/build/fuzz}
target=$1
seconds=$2
shift 2

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${target}_fuzzer" >/dev/null

work="$build/work/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
options=(-max_total_time="$seconds" -timeout=10 -artifact_prefix="$findings/"
         -print_final_stats=1)
if [[ -f "$root/fuzz/dict/$target.dict" ]]; then
  options+=(-dict="$root/fuzz/dict/$target.dict")
fi
# New inputs go to the first folder; the seeds are only read.
exec "$build/${target}_fuzzer" "${options[@]}" "$@" "$work" "$root/fuzz/corpus/$target"
