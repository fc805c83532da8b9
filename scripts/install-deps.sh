#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for one purpose:
#   scripts/install-deps.sh example    the native toolchain and the libraries
#                                      of the native build without its tests
#                                      (as run-example.sh configures it)
#   scripts/install-deps.sh packages   that, and the mingw-w64 i686 cross
#                                      compiler, wixl and msitools (the
#                                      installer), dpkg-dev and file (the
#                                      .deb's dependencies)
#   scripts/install-deps.sh [tests]    everything the tests need: the above,
#                                      GoogleTest's sources, 32-bit Wine,
#                                      clang for the fuzzers, clang-tidy (the
#                                      clang leg),
#                                      valgrind, Chromium and Python for the
#                                      tests that open the host's HTML page,
#                                      python3-jsonschema (the report schema),
#                                      pkg-config (the installed nx640.pc),
#                                      lintian (the .deb), man-db and groff
#                                      (the manual pages), debootstrap (the
#                                      .deb on a bare system), libsimdjson-dev
#                                      (the goals benchmark's second bare
#                                      parse), acl (setfacl and
#                                      getfacl: replaced files keep ACLs)
set -euo pipefail

mode=${1:-tests}

# Google Benchmark is found when any native build is configured (bench/).
example_packages=(
  cmake make g++ binutils
  libbenchmark-dev nlohmann-json3-dev libcli11-dev rapidjson-dev
)
package_packages=(
  "${example_packages[@]}"
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wixl msitools dpkg-dev file
)
test_packages=(
  "${package_packages[@]}"
  git
  googletest libgtest-dev libgmock-dev
  python3
  wine wine32:i386
  clang libclang-rt-14-dev clang-tidy
  valgrind
  chromium python3-jsonschema
  libsimdjson-dev
  pkg-config lintian man-db groff debootstrap
  acl
)

case $mode in
  example) packages=("${example_packages[@]}") ;;
  packages) packages=("${package_packages[@]}") ;;
  tests) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [example|packages|tests]" >&2
    exit 2
    ;;
esac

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
if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
