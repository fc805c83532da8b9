#!/usr/bin/env bash
# The .deb on a bare Debian 12 system: a minimal root made by debootstrap
# (kept in WORK as a template and copied for each run), in which the package
# is installed with apt-get, its manual page is read with man, an installed
# example is run by class id as a user who never registered the module,
# the installed examples are checked against the installed configuration
# schema, and apt-get remove and purge take everything of the package away:
# the class's registration with the remove, every file with the purge.
#   chroot_test.sh BUILD SOURCE_DIR WORK
# BUILD is the Linux build whose .deb CPack makes, WORK a scratch folder that
# keeps the bare root between runs. Needs root, debootstrap and Debian's
# package archive (debootstrap's default mirror, or NX640_DEBIAN_MIRROR).
set -euo pipefail

build=$1 source=$2 work=$3

readonly class_id='{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}'

fail() {
  echo "chroot_test: $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || fail "needs root (chroot, debootstrap)"
command -v debootstrap >/dev/null || fail "debootstrap is missing: run scripts/install-deps.sh"

mkdir -p "$work"
rm -rf "$work/deb"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" -D CPACK_OUTPUT_FILE_PREFIX="$work/deb" \
  >"$work/cpack.log" 2>&1 || fail "cpack failed: $(tail -5 "$work/cpack.log")"
debs=("$work"/deb/nx640_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no .deb: $(cat "$work/cpack.log")"
deb=${debs[0]}

template=$work/bare
root=$work/root
if [[ ! -f $template/.complete ]]; then
  rm -rf "$template"
  debootstrap --variant=minbase bookworm "$template" ${NX640_DEBIAN_MIRROR:+"$NX640_DEBIAN_MIRROR"} \
    >"$work/debootstrap.log" 2>&1 || fail "debootstrap failed: $(tail -5 "$work/debootstrap.log")"
  touch "$template/.complete"
fi
rm -rf "$root"
cp -a "$template" "$root"
rm "$root/.complete"
cleanup() {
  rm -rf "$root"
}
trap cleanup EXIT

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}
apt() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends "$@" \
    >>"$work/apt.log" 2>&1 || fail "apt-get $* failed: $(tail -15 "$work/apt.log")"
}

# Every path of the system but the ones apt, dpkg and the logs change anyway.
paths() {
  (cd "$root" && find . -xdev \( -path ./var/cache -o -path ./var/lib/apt -o -path ./var/log \
    -o -path ./tmp -o -path ./proc -o -path ./var/lib/dpkg \) -prune -o -print | LC_ALL=C sort)
}

: >"$work/apt.log"
apt update
# man reads the manual page; it is not the package's dependency but the test's.
apt install man-db
in_root useradd --create-home plant
paths >"$work/before.txt"

cp "$deb" "$root/tmp/nx640.deb"
apt install /tmp/nx640.deb
rm "$root/tmp/nx640.deb"
registry=$root/etc/nx640/registry.reg
[[ -f $registry ]] || fail "the install wrote no system registry file /etc/nx640/registry.reg"
grep -qxF '@="/usr/lib/nx640/NX640.so"' "$registry" ||
  fail "the system registry names no /usr/lib/nx640/NX640.so: $(cat "$registry")"

# As the user: man then keeps no formatted copy in its cache.
as_user() {
  chroot --userspec=plant:plant "$root" env -i PATH=/usr/bin:/bin HOME=/home/plant LC_ALL=C.UTF-8 "$@"
}
page=$(as_user env MANWIDTH=80 man -P cat nx640-host 2>&1) || fail "man nx640-host failed: $page"
if ! grep -q '^NAME' <<<"$page" || ! grep -q 'nx640-host - host for the NX640' <<<"$page"; then
  fail "man nx640-host shows no page: $page"
fi

# A user of the machine who never registered anything runs the example by class id.
report=$(as_user nx640-host run /usr/share/nx640/examples/default.json) ||
  fail "nx640-host run by class id as a user failed: $report"
diff -u "$source/examples/expected/default.txt" - <<<"$report" ||
  fail "the user's report differs from examples/expected/default.txt"
[[ ! -e $root/home/plant/.config/nx640 ]] || fail "running the example wrote the user's registry"

# The installed examples against the installed configuration schema.
schema=$root/usr/share/nx640/config.schema.json
[[ -f $schema ]] || fail "the package installs no configuration schema ($schema)"
python3 - "$schema" "$root"/usr/share/nx640/examples/*.json <<'PYTHON' ||
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
for path in sys.argv[2:]:
    jsonschema.validate(json.load(open(path)), schema, cls=jsonschema.Draft7Validator)
PYTHON
  fail "an installed example does not pass the installed configuration schema"

apt remove nx640
if [[ -f $registry ]] && grep -qF "$class_id" "$registry"; then
  fail "the class is still registered after apt-get remove: $(cat "$registry")"
fi
if as_user sh -c 'command -v nx640-host' >/dev/null; then
  fail "nx640-host is still there after apt-get remove"
fi

apt purge nx640
paths >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "the purge left the system other than before"
left=$(cd "$root" && find . -xdev -path ./proc -prune -o -iname '*nx640*' -print)
[[ -z $left ]] || fail "the purge left files of the package: $left"
echo "chroot_test: install, man page, activation as a user, remove and purge as expected"
