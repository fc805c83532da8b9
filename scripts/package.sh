#!/usr/bin/env bash
# Builds every package from the sources: the Linux .tar.gz and .deb, the
# Windows ZIP and the Windows installer (.msi), each from a build of its own
# without the tests and the benchmarks (no Google Benchmark needed), and lists
# them with their sizes. The builds use the tested legs' RelWithDebInfo (-O2;
# GCC 12 reports a false -Wrestrict in std::string at -O3); the packages carry
# stripped programs. Warnings do not fail them (NX640_WERROR is off).
#   scripts/package.sh [OUTPUT_FOLDER]   (default: build/packages)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NX640_BUILD_DIR:-$root/build}
output=${1:-$build/packages}
jobs=${NX640_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh" packages

# build_packages FOLDER [CMAKE OPTIONS...]: configure, build, then CPack.
build_packages() {
  local folder=$1
  shift
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNX640_TESTS=OFF \
    -DNX640_BENCH=OFF "$@"
  cmake --build "$folder" -j "$jobs"
  rm -rf "$folder/packages"/*.{deb,tar.gz,zip}
  (cd "$folder" && cpack)
}

build_packages "$build/package-linux"
build_packages "$build/package-windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"

mkdir -p "$output"
made=(
  "$build/package-linux/packages/"*.tar.gz
  "$build/package-linux/packages/"*.deb
  "$build/package-windows/packages/"*.zip
  "$build/package-windows/packages/"*.msi
)
cp "${made[@]}" "$output/"
echo "packages in $output:"
for file in "${made[@]}"; do
  printf '  %-32s %9d bytes\n' "$(basename "$file")" "$(stat -c %s "$output/$(basename "$file")")"
done
