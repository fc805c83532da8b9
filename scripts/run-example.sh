#!/usr/bin/env bash
# The first thing to try: installs what the machine lacks, builds the plug-in
# and the host application natively, registers the built NX640.so and lets
# nx640-host analyse and compile examples/default.json, activating the plug-in
# by its class id as a host does. Further arguments go to nx640-host run (for
# example --trace or --json).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}/native

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target NX640 nx640-host >/dev/null

host=$build/bin/nx640-host
# The stand-in registry (a file: see the README) records where the module is.
"$host" register "$build/bin/NX640.so"
echo
exec "$host" run "$@" "$root/examples/default.json"
