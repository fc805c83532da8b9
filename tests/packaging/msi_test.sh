#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own (a copy of the
# leg's, so that no other test sees or changes its registry):
#   msi_test.sh MSI WXS SDK_HOST SOURCE_DIR WORK TOOLCHAIN
# MSI is the installer, WXS its WiX source (a later version is built from it
# to test the upgrade), SDK_HOST the examples/host-sdk program built for
# Windows, SOURCE_DIR the repository, WORK a scratch folder, TOOLCHAIN the
# CMake toolchain file of the Windows build.
#
# Install: the files are in place (the licence and the README beside the
# programs), the registry gained exactly the component's nine keys with the
# values nx640-register writes for the installed path, the system PATH ends
# with the installation folder so that a new shell runs nx640-host by name,
# the installed nx640-host run by class id gives the checked-in report and
# the SDK host makes the object with CoCreateInstance, also when it is built
# against the installed SDK (headers and CMake package). Installing again,
# repairing and upgrading (and installing another build of the same version)
# keep one copy of everything. Uninstall leaves the files, the PATH and the
# registry as they were before, apart from the installer's own bookkeeping.
# The SDK is a feature of its own: an install of the other feature alone has
# no SDK files.
set -euo pipefail

msi=$1 wxs=$2 sdk_host=$3 source=$4 work=$5 toolchain=$6

readonly class_id='{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}'
readonly independent='ProtocolHandler.PhNX640RK'
readonly dependent='ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0'
readonly product_name='NX640 configuration plug-in'
readonly folder='C:\Program Files\NX640'

fail() {
  echo "msi_test: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
export WINEDEBUG=-all
template=${WINEPREFIX:-}
export WINEPREFIX=$work/prefix
if [[ -n $template && -f $template/system.reg ]]; then
  cp -a "$template" "$WINEPREFIX"
else
  mkdir -p "$WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1
fi
installed=$WINEPREFIX/drive_c/Program\ Files/NX640
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Records "KEY<TAB>LINE" of a registry export, one per value line and one
# per key, sorted: two exports compare line by line whatever their order.
records() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | awk '
    /^\[/ { key = substr($0, 2, length($0) - 2); print key; next }
    /^$/ || /^Windows Registry Editor/ { next }
    { print key "\t" $0 }' | LC_ALL=C sort
}

# The whole registry (HKLM and HKCU) as records.
export_all() {
  local root
  for root in HKLM HKCU; do
    wine reg export "$root" 'C:\export.reg' /y >/dev/null 2>&1 || fail "reg export $root failed"
    records "$WINEPREFIX/drive_c/export.reg"
  done | LC_ALL=C sort
}

# The component's three trees under HKEY_CLASSES_ROOT as records; a missing
# tree gives none.
export_component() {
  local key
  for key in "CLSID\\$class_id" "$independent" "$dependent"; do
    if wine reg export "HKCR\\$key" 'C:\export.reg' /y >/dev/null 2>&1; then
      records "$WINEPREFIX/drive_c/export.reg"
    fi
  done | LC_ALL=C sort
}

# The Windows Installer's own keys, which stay behind under Wine: its product,
# feature, component and upgrade-code tables. The system environment is left
# out too: the PATH, which the install changes, is checked on its own. So are
# the display adapter's keys, which Wine writes anew (under a new id) when a
# shell starts.
without_installer_keys() {
  grep -Ev '^HKEY_LOCAL_MACHINE\\Software\\(Classes|Microsoft\\Windows\\CurrentVersion)\\Installer(\\|$|	)' |
    grep -Ev '^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment(	|$)' |
    grep -Ev '^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\(Video|Class\\\{4D36E968-E325-11CE-BFC1-08002BE10318\})(\\|$|	)' ||
    true
}

# The system PATH's entries as the registry holds them, one a line. Empty
# ones are left out: Wine's uninstall takes an entry out of the PATH but leaves
# its separator.
path_entries() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
    tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p' | tr ';' '\n' | grep -v '^$' || true
}

# What `nx640-host --version` prints in a new shell started in a folder that
# holds no nx640-host: found through the PATH or not at all.
version_in_new_shell() {
  (cd "$work" && wine cmd /c nx640-host --version 2>/dev/null | tr -d '\r') || true
}

msiexec() {
  wine msiexec "$@" /qn || fail "msiexec $* failed with exit status $?"
}

files() {
  (cd "$installed" && find . -type f | LC_ALL=C sort)
}

# One product entry, of the given version, in the uninstall list.
expect_one_product() {
  local version=$1 entries
  wine reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 'C:\export.reg' /y \
    >/dev/null 2>&1 || fail "reg export of the uninstall list failed"
  records "$WINEPREFIX/drive_c/export.reg" >"$work/uninstall.txt"
  entries=$(grep -c "	\"DisplayName\"=\"$product_name\"$" "$work/uninstall.txt" || true)
  [[ $entries == 1 ]] || fail "$entries uninstall entries named '$product_name', expected 1"
  grep -q "	\"DisplayVersion\"=\"$version\"$" "$work/uninstall.txt" ||
    fail "the uninstall entry is not of version $version"
}

# The system PATH has the entries it had before the install and, after them,
# the folder once.
expect_path_entry() {
  { cat "$work/path-before.txt" && echo "$folder\\"; } >"$work/path-expected.txt"
  path_entries | diff -u "$work/path-expected.txt" - || fail "the system PATH after the $1"
}

expect_component_keys() {
  export_component >"$work/now.txt"
  diff -u "$work/msi.txt" "$work/now.txt" || fail "the component's keys changed ($1)"
}

# A copy made while other tests register the component may hold its keys:
# they are not part of the state before the install.
for key in "CLSID\\$class_id" "$independent" "$dependent"; do
  wine reg delete "HKCR\\$key" /f >/dev/null 2>&1 || true
done
export_all >"$work/before.txt"
[[ -z $(export_component) ]] || fail "the component's keys cannot be removed from the prefix"
path_entries >"$work/path-before.txt"
[[ -s $work/path-before.txt ]] || fail "the prefix has no system PATH"
[[ -z $(version_in_new_shell) ]] || fail "a new shell runs nx640-host before the install"

# --- install
msiexec /i "$(winepath -w "$msi")"
[[ -d $installed ]] || fail "nothing was installed in $folder"
files >"$work/files.txt"
sdk_files=(./include/nx640/host/ph_host.h ./include/nx640/plugin/ph_interfaces.h
  ./include/nx640/platform/com.h ./lib/cmake/NX640/NX640Config.cmake
  ./lib/cmake/NX640/NX640ConfigVersion.cmake ./examples/host-sdk/CMakeLists.txt
  ./examples/host-sdk/main.cpp)
for file in ./NX640.dll ./nx640-register.exe ./nx640-host.exe ./examples/default.json \
  ./examples/expected/default.txt ./LICENSE.txt ./README.md "${sdk_files[@]}"; do
  grep -qxF "$file" "$work/files.txt" || fail "$folder lacks $file"
done
cmp "$installed/LICENSE.txt" "$source/LICENSE" || fail "the installed LICENSE.txt is not LICENSE"
cmp "$installed/README.md" "$source/README.md" || fail "the installed README.md is not README.md"
# The README's links to the guides resolve in the installed folder.
for guide in "$source"/docs/*.md; do
  cmp "$installed/docs/${guide##*/}" "$guide" || fail "the installed docs/${guide##*/} is not the guide"
done

# The folder is the system PATH's last entry, and a new shell finds the host.
expect_path_entry "install"
version=$(version_in_new_shell)
[[ $version == "nx640-host "* ]] || fail "nx640-host --version in a new shell printed '$version'"

export_component >"$work/msi.txt"
keys=$(grep -cv '	' "$work/msi.txt" || true)
[[ $keys == 9 ]] || fail "$keys keys of the component after the install, expected 9"
# Apart from the installer's bookkeeping and the product's uninstall entry,
# the install added exactly those nine keys (under HKLM\Software\Classes,
# which is HKEY_CLASSES_ROOT).
export_all | without_installer_keys |
  grep -v '^HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{' \
    >"$work/installed.txt"
without_installer_keys <"$work/before.txt" >"$work/before-filtered.txt"
LC_ALL=C comm -13 "$work/before-filtered.txt" "$work/installed.txt" |
  sed 's/^HKEY_LOCAL_MACHINE\\Software\\Classes\\/HKEY_CLASSES_ROOT\\/' | LC_ALL=C sort \
    >"$work/added.txt"
diff -u "$work/msi.txt" "$work/added.txt" || fail "the install added other keys than the nine"
LC_ALL=C comm -23 "$work/before-filtered.txt" "$work/installed.txt" >"$work/removed.txt"
[[ ! -s $work/removed.txt ]] || fail "the install removed keys: $(head -5 "$work/removed.txt")"

# The same keys and values as nx640-register writes for the installed module.
wine "$folder\\nx640-register.exe" --unregister >/dev/null || fail "nx640-register --unregister failed"
[[ -z $(export_component) ]] || fail "nx640-register --unregister left keys of the component"
wine "$folder\\nx640-register.exe" "$folder\\NX640.dll" >/dev/null || fail "nx640-register failed"
export_component >"$work/register.txt"
diff -u "$work/register.txt" "$work/msi.txt" ||
  fail "the installer's keys differ from those nx640-register writes"

# Activation by class id: the installed host application and the SDK host.
wine "$folder\\nx640-host.exe" run "$folder\\examples\\default.json" >"$work/report.txt" ||
  fail "nx640-host run by class id failed"
cmp "$work/report.txt" "$source/examples/expected/default.txt" ||
  fail "the installed nx640-host's report differs from examples/expected/default.txt"
wine "$sdk_host" | tr -d '\r' >"$work/sdk-host.txt" || fail "sdk-host by class id failed"
diff -u "$source/examples/host-sdk/expected-output.txt" "$work/sdk-host.txt" ||
  fail "sdk-host by class id printed something else"

# The installed SDK builds the example host: its headers and its CMake
# package, which names the installed module (find_package checks it exists).
cmake -S "$installed/examples/host-sdk" -B "$work/sdk-build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$installed" \
  "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror" >"$work/sdk-build.log" 2>&1 ||
  fail "the example host does not configure against the installed SDK: $(tail -20 "$work/sdk-build.log")"
cmake --build "$work/sdk-build" >>"$work/sdk-build.log" 2>&1 ||
  fail "the example host does not build against the installed SDK: $(tail -20 "$work/sdk-build.log")"
wine "$work/sdk-build/sdk-host.exe" | tr -d '\r' >"$work/sdk-host.txt" ||
  fail "sdk-host built against the installed SDK failed"
diff -u "$source/examples/host-sdk/expected-output.txt" "$work/sdk-host.txt" ||
  fail "sdk-host built against the installed SDK printed something else"

# --- install again, repair (Wine's msiexec /f cannot find the product, so the
# repair goes through the REINSTALL property as /f does), upgrade
msiexec /i "$(winepath -w "$msi")"
expect_one_product 5.1.3
expect_component_keys "second install"
expect_path_entry "second install"
files | diff -u "$work/files.txt" - || fail "the second install changed the files"

# Another build of the same version is the same product.
"$source/packaging/build-msi.sh" "$wxs" "$work/rebuilt.msi" 2>/dev/null ||
  fail "build-msi.sh could not build $wxs again"
msiexec /i "$(winepath -w "$work/rebuilt.msi")"
expect_one_product 5.1.3
expect_component_keys "install of a rebuilt package"
expect_path_entry "install of a rebuilt package"

rm "$installed/nx640-register.exe"
wine reg delete "HKCR\\$independent\\CurVer" /f >/dev/null 2>&1
msiexec /i "$(winepath -w "$msi")" REINSTALL=ALL REINSTALLMODE=amus
expect_one_product 5.1.3
expect_component_keys "repair"
expect_path_entry "repair"
files | diff -u "$work/files.txt" - || fail "the repair did not restore the files"

# A later version is another product of the same upgrade code.
sed -e 's/Version="5\.1\.3"/Version="5.1.4"/' \
  -e "s/<Product Id=\"[^\"]*\"/<Product Id=\"$(tr a-z A-Z </proc/sys/kernel/random/uuid)\"/" \
  "$wxs" >"$(dirname "$wxs")/upgrade-test.wxs"
"$source/packaging/build-msi.sh" "$(dirname "$wxs")/upgrade-test.wxs" "$work/upgrade.msi" \
  2>/dev/null || fail "build-msi.sh could not build the later version"
rm "$(dirname "$wxs")/upgrade-test.wxs"
msiexec /i "$(winepath -w "$work/upgrade.msi")"
expect_one_product 5.1.4
expect_component_keys "upgrade"
expect_path_entry "upgrade"
files | diff -u "$work/files.txt" - || fail "the upgrade changed the installed files"

# --- uninstall
msiexec /x "$(winepath -w "$work/upgrade.msi")"
[[ ! -e $installed ]] || fail "the uninstall left $folder: $(cd "$installed" && find .)"
export_all | without_installer_keys >"$work/after.txt"
diff -u "$work/before-filtered.txt" "$work/after.txt" ||
  fail "the registry after the uninstall is not the one before the install"
path_entries | diff -u "$work/path-before.txt" - || fail "the system PATH after the uninstall"
[[ -z $(version_in_new_shell) ]] || fail "a new shell runs nx640-host after the uninstall"

# --- the programs without the SDK feature
msiexec /i "$(winepath -w "$msi")" ADDLOCAL=Complete
[[ -f $installed/nx640-host.exe ]] || fail "an install of the feature Complete has no nx640-host.exe"
for file in "${sdk_files[@]}"; do
  [[ ! -e $installed/$file ]] || fail "an install without the SDK feature has $file"
done
msiexec /x "$(winepath -w "$msi")"
[[ ! -e $installed ]] || fail "the uninstall left $folder: $(cd "$installed" && find .)"
echo "msi_test: install, PATH, SDK, activation, reinstall, repair, upgrade and uninstall as expected"
