#!/usr/bin/env bash
# Checks that each Windows program is linked large-address-aware (the PE
# file header's characteristics hold IMAGE_FILE_LARGE_ADDRESS_AWARE, 0x20):
# without it a 32-bit process gets 2 GB of address space, under WoW64 and Wine
# as on 32-bit Windows, and the host application runs out of memory on large
# plants long before the 4 GB that a 64-bit system gives it.
#   check_large_address_aware.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift

status=0
for program in "$@"; do
  characteristics=$("$objdump" -p "$program" | awk '$1 == "Characteristics" && !seen { print $2; seen = 1 }')
  if [[ -z $characteristics ]]; then
    echo "$program: no PE characteristics in objdump's output"
    status=1
  elif ((characteristics & 0x20)); then
    echo "$program: characteristics $characteristics, large-address-aware"
  else
    echo "$program: characteristics $characteristics, not large-address-aware"
    status=1
  fi
done
exit $status
