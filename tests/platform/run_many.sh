#!/usr/bin/env bash
# run_many.sh RUNS AT_ONCE CPUS COMMAND...: runs a GoogleTest program RUNS
# times, AT_ONCE of them at the same time on the CPUs listed in CPUS (taskset's
# list, such as 0,1), and fails unless every run exited with 0, printed
# GoogleTest's pass line and no warning from the test main.
#
# More runs than CPUs make a new thread wait for a CPU while its program goes
# on towards its exit: under Wine that is when a program exited while its
# second thread was still starting, and crashed.
set -euo pipefail

runs=$1
at_once=$2
cpus=$3
shift 3
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT

run_one() {
  local out=$1/$2
  local status=0
  "${@:3}" >"$out" 2>&1 || status=$?
  echo "$status" >"$out.status"
}
export -f run_one

seq "$runs" | taskset -c "$cpus" xargs -P "$at_once" -I '{}' bash -c 'run_one "$@"' _ "$outputs" '{}' "$@"

bad=0
for ((i = 1; i <= runs; i++)); do
  status=$(cat "$outputs/$i.status")
  if [[ $status != 0 ]] || ! grep -q '^\[  PASSED  \] ' "$outputs/$i" ||
    grep -q '^test main: ' "$outputs/$i"; then
    echo "run $i: exit status $status, output:"
    cat "$outputs/$i"
    bad=$((bad + 1))
  fi
done
echo "$bad of $runs runs failed ($at_once at once on CPUs $cpus)"
((bad == 0))
