#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test everything:
# the native toolchain, GoogleTest sources, the mingw-w64 i686 cross compiler,
# 32-bit Wine, the host application's libraries, clang for the fuzzers,
# clang-tidy for the clang leg, Chromium and Python for the tests that open
# the host's HTML page and for the check that lists the tests' names, and for
# the packages wixl (the installer), dpkg-dev (the .deb's dependencies) and
# pkg-config (the test of the installed nx640.pc), python3-jsonschema for the
# check of the JSON report against its schema.
set -euo pipefail

packages=(
  cmake make g++ git file binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  nlohmann-json3-dev libcli11-dev rapidjson-dev
  clang libclang-rt-14-dev clang-tidy
  valgrind
  chromium python3 python3-jsonschema
  wixl dpkg-dev pkg-config
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
