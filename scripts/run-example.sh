#!/usr/bin/env bash
# The first thing to try: installs what the native build lacks, builds the
# plug-in, the host application and the registration tool natively, without
# the tests (what `cmake --install` installs; run-tests.sh turns the tests on
# in the same folder), registers the built NX640.so in a registry
# file of the build folder's own, and lets nx640-host analyse and compile
# examples/default.json, activating the plug-in by its class id as a host
# does. The caller's own registry file is neither read for the class nor
# changed. Further arguments go to nx640-host run (for example --trace or
# --json).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}/native

"$root/scripts/install-deps.sh" example

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNX640_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target NX640 nx640-host nx640-register >/dev/null

host=$build/bin/nx640-host
# The stand-in registry (a file: see docs/registry-and-files.md) records
# where the module is; the example's registration stays in the build folder.
export NX640_REGISTRY=$build/registry.reg
echo "run-example: registering the built module in $NX640_REGISTRY (NX640_REGISTRY), not in your registry"
"$host" register "$build/bin/NX640.so" >/dev/null
echo
exec "$host" run "$@" "$root/examples/default.json"
