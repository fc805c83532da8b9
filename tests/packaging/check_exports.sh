#!/usr/bin/env bash
# Checks that a built module exports exactly what hosts may rely on:
# DllGetClassObject and at most DllCanUnloadNow.
set -euo pipefail
kind=$1
module=$2

allowed() { [[ $1 == DllGetClassObject || $1 == DllCanUnloadNow ]]; }

names=()
if [[ $kind == so ]]; then
  # Defined dynamic symbols of our own; the loader's version nodes are not symbols.
  while read -r _ type name; do
    [[ $type == A ]] && continue
    names+=("${name%%@*}")
  done < <(nm -D --defined-only "$module")
else
  objdump=$3
  header=$("$objdump" -f "$module")
  grep -q "file format pei-i386" <<<"$header" || { echo "not PE32 i386: $header"; exit 1; }
  while read -r line; do
    names+=("$(awk '{print $NF}' <<<"$line")")
  done < <("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^[[:space:]]*\[ *[0-9]+\]')
fi

printf 'exported: %s\n' "${names[@]}"
found=0
for name in "${names[@]}"; do
  if ! allowed "$name"; then
    echo "unexpected export: $name"
    exit 1
  fi
  [[ $name == DllGetClassObject ]] && found=1
done
((found)) || { echo "DllGetClassObject is not exported"; exit 1; }
