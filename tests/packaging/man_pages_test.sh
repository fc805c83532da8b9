#!/usr/bin/env bash
# The manual pages render without a warning, and describe everything the
# programs' --help names, each in an entry of its own: every command of
# nx640-host, every option of nx640-host, of each of its commands and of
# nx640-register, and every environment variable nx640-host lists.
#   man_pages_test.sh MAN_FOLDER NX640_HOST NX640_REGISTER
set -euo pipefail

man_folder=$1 host=$2 register=$3
failures=0

fail() {
  echo "man_pages_test: $*" >&2
  failures=$((failures + 1))
}

# The page as a reader sees it, 80 columns wide, without overstriking.
rendered() {
  MANWIDTH=80 man -P cat -l "$1" 2>/dev/null | col -bx
}

check_renders() {
  local page=$1 warnings
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns of $(basename "$page"): $warnings"
  warnings=$(MANWIDTH=80 man --warnings -P cat -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man warns of $(basename "$page"): $warnings"
}

# The long and short options in a help text, one a line.
options_of() {
  grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z-]*' <<<"$1" | sed -E 's/^[^-]+//' | sort -u
}

# expect_entries PAGE_TEXT WHAT WORDS...: each word starts an entry of one of
# the page's lists (a line indented by seven columns, the word first or after
# others of the same entry: "--help, -h").
expect_entries() {
  local text=$1 what=$2 word
  shift 2
  (($# > 0)) || fail "found no $what in the help to look for"
  for word in "$@"; do
    grep -qE -- "^ {7}([^ ]+, )*$word([ ,]|\$)" <<<"$text" || fail "$what $word has no entry"
  done
}

for page in "$man_folder/nx640-host.1" "$man_folder/nx640-register.1"; do
  check_renders "$page"
done

host_page=$(rendered "$man_folder/nx640-host.1")
host_help=$("$host" --help)
mapfile -t commands < <(sed -n '/^commands:/,/^$/s/^  \([a-z]\+\).*/\1/p' <<<"$host_help")
((${#commands[@]} >= 7)) || fail "nx640-host --help lists ${#commands[@]} commands: $host_help"
expect_entries "$host_page" "nx640-host command" "${commands[@]}"
for command in "${commands[@]}"; do
  mapfile -t options < <(options_of "$("$host" "$command" --help)")
  expect_entries "$host_page" "nx640-host $command option" "${options[@]}"
done
mapfile -t options < <(options_of "$host_help")
expect_entries "$host_page" "nx640-host option" "${options[@]}"
mapfile -t variables < <(sed -n '/^environment:/,/^$/s/^  \([A-Z_]\+\) .*/\1/p' <<<"$host_help")
expect_entries "$host_page" "environment variable" "${variables[@]}"

register_page=$(rendered "$man_folder/nx640-register.1")
mapfile -t options < <(options_of "$("$register" --help)")
expect_entries "$register_page" "nx640-register option" "${options[@]}"

((failures == 0)) || exit 1
echo "man_pages_test: both pages render cleanly and name every command and option"
