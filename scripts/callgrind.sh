#!/usr/bin/env bash
# Instructions that the plug-in's own code (plugin/ and subunits/, in
# NX640.so) spends per sub-unit, counted by callgrind, which gives the same
# figures on a busy machine as on an idle one.
#
# Each case runs nx640_profile (bench/profile_main.cpp): one pass over one
# module of 256 channels (bench/shapes.h) through the built module, with the
# unit tree of tools/unittree as host, recording off. Collection is switched
# on when the pass (CPhNX640RK::Analyze or ::Compile) is entered and off again
# for the time spent inside each of the host's unit tree and message log
# operations (--toggle-collect flips collection at entry and exit of a
# function). What is left is the pass and everything it calls itself: the
# plug-in's code, its handle allocation (operator new, malloc) and the
# two-instruction this-adjusting thunks through which the plug-in reaches the
# host's interfaces. The thunks belong to the host's class, so their cost is
# taken off as well. A second run with only the pass toggled gives the whole
# cost, and the difference is the host's.
#
#   scripts/callgrind.sh            # build into build/bench, print the table
#   NX640_BUILD_DIR=/tmp/b scripts/callgrind.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}/bench
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNX640_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target NX640 nx640_profile >/dev/null
profile=$build/bin/nx640_profile

host_ops=(GetParameterValue GetFirstChild GetUnitStatus GetUnitLocation GetNextSibling
          GetChildCount GetDefinitionValue SetUnitData SetCompiledData SetUnitStatus
          ReportError ReportWarning ReportInfo)
host_toggles=()
for op in "${host_ops[@]}"; do host_toggles+=("--toggle-collect=unittree::TreeHost::$op(*"); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total Ir of a callgrind output file.
total_of() {
  callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
# Self Ir of the host's thunks in a callgrind output file.
thunks_of() {
  callgrind_annotate --threshold=100 "$1" 2>/dev/null |
    awk '/thunk to unittree::TreeHost::/ { gsub(",", "", $1); sum += $1 } END { print sum + 0 }'
}

# pass shape marking, the count divided by (drives, specialio or subunits), label, target
cases=(
  "compile drives everything drives per-compiled-drive-record 450"
  "compile specialio everything specialio per-compiled-special-I/O-record 300"
  "compile mixed everything subunits per-compiled-sub-unit -"
  "compile drives nothing drives per-drive-passed-over -"
  "analyze drives everything drives per-analysed-drive(marked) 70"
  "analyze drives nothing drives per-analysed-drive(read) 70"
  "analyze specialio everything specialio per-analysed-special-I/O(marked) 70"
  "analyze specialio nothing specialio per-analysed-special-I/O(read) 70"
)

printf '%-8s %-10s %-11s %7s %12s %12s %7s  %s\n' pass shape marking units plugin-Ir host-Ir target per
for line in "${cases[@]}"; do
  read -r pass shape marking unit label target <<<"$line"
  entry="CPhNX640RK::${pass^}(*"
  counts=$(valgrind --tool=callgrind --callgrind-out-file="$work/plugin.out" --collect-atstart=no \
             --toggle-collect="$entry" "${host_toggles[@]}" "$profile" "$pass" "$shape" "$marking" \
             2>/dev/null)
  valgrind --tool=callgrind --callgrind-out-file="$work/whole.out" --collect-atstart=no \
    --toggle-collect="$entry" "$profile" "$pass" "$shape" "$marking" >/dev/null 2>&1
  case $counts in *closing=successful*) ;; *) echo "callgrind.sh: $pass $shape $marking: $counts" >&2; exit 1 ;; esac
  units=$(sed -n "s/.*\b$unit=\([0-9]*\).*/\1/p" <<<"$counts")
  plugin=$(( $(total_of "$work/plugin.out") - $(thunks_of "$work/plugin.out") ))
  host=$(( $(total_of "$work/whole.out") - plugin ))
  awk -v p="$pass" -v s="$shape" -v m="$marking" -v u="$units" -v pi="$plugin" -v hi="$host" \
      -v t="$target" -v l="$label" \
      'BEGIN { printf "%-8s %-10s %-11s %7d %12.1f %12.1f %7s  %s\n", p, s, m, u, pi / u, hi / u, t, l }'
done
