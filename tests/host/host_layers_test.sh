#!/bin/sh
# nx640-host's wings include only the wings they link: each file of a wing may
# include headers of its own wing and of the wings below it, never of one
# above. The link graph stops a call upwards; this stops a header that slips
# in without one (an inline function, a type), which the linker never sees.
# Usage: host_layers_test.sh <repository root>
set -u
root=${1:?usage: host_layers_test.sh <repository root>}
cd "$root/tools/host" || exit 2

# The wing of a path below tools/host (config/reader belongs to config).
wing() {
    case $1 in
    report/html/*) echo report/html ;;
    config/*) echo config ;;
    *) echo "${1%%/*}" ;;
    esac
}

# The wings a wing may include, itself among them.
allowed() {
    case $1 in
    json) echo "json" ;;
    config) echo "json config" ;;
    run) echo "json config run" ;;
    report) echo "json config run report" ;;
    report/html) echo "json config run report report/html" ;;
    cli) echo "json config run report report/html cli" ;;
    *) echo "" ;;
    esac
}

status=0
files=$(find . -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
[ -n "$files" ] || { echo "no sources under $root/tools/host"; exit 2; }
for file in $files; do
    own=$(wing "$file")
    permitted=$(allowed "$own")
    if [ -z "$permitted" ]; then
        echo "$file: in no known wing"
        status=1
        continue
    fi
    for header in $(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"tools/host/\([^"]*\)".*|\1|p' "$file"); do
        target=$(wing "$header")
        case " $permitted " in
        *" $target "*) ;;
        *) echo "$file (wing $own) includes tools/host/$header (wing $target)"; status=1 ;;
        esac
    done
done
exit $status
