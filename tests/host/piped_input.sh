#!/usr/bin/env bash
# nx640-host reads a configuration once, from its first byte, whatever it is
# given: a file, "-", /dev/stdin piped and redirected, a FIFO and a pipe by
# name (<(...)). Each configuration below, with and without a byte order
# mark, gives through every way the same report or the same errors at the
# same places as the file does, and the file gives what it must.
#   piped_input.sh HOST MODULE EXAMPLES
set -uo pipefail

host=$1
module=$2
examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The configurations: label, then the text (printf format).
labels=()
declare -A texts
add() {
  labels+=("$1")
  texts[$1]=$2
}
add valid ""  # the default example
add values_refused '{"modules": [\r\n {"name": "M", "position": -1},\n\t{"name": "M"}]}'
add malformed '{"modules": [\n  {"name": "M",}\n]}'
add truncated '{"modules": [\n{"name": "M"}'
# Past the first part the reader takes (64 KiB): an error on a later line.
long_comment=$(head -c 70000 /dev/zero | tr '\0' 'x')
add long '{"comment": "'"$long_comment"'",\n "modules": [{"name": "M",\n "position": 70000}]}'

# What each configuration must give from a file: the exit status of
# validate and a line that must be among the messages (none for the valid one).
declare -A statuses lines
statuses[valid]=0
statuses[values_refused]=2
lines[values_refused]=':3:11: $.modules[1].name: duplicate unit name "M": already used at line 2, column 11'
statuses[malformed]=2
lines[malformed]=":2:16: \$.modules[0]: malformed JSON: syntax error while parsing object key - unexpected '}'; expected string literal"
statuses[truncated]=2
lines[truncated]=":2:14: \$.modules[1]: malformed JSON: syntax error while parsing array - unexpected end of input; expected ']'"
statuses[long]=2
lines[long]=':3:14: $.modules[0].position: value 70000 is out of range'

# Runs "$host ARGS... WAY" with the configuration given that way; prints
# the exit status and both outputs, the name shown for the input as CONFIG.
run_way() {
  local way=$1 file=$2
  shift 2
  local fifo="$work/fifo" status
  case $way in
    file) "$host" "$@" "$file" >"$work/out" 2>"$work/err"; status=$? ;;
    dash) "$host" "$@" - <"$file" >"$work/out" 2>"$work/err"; status=$? ;;
    stdin_piped) cat "$file" | "$host" "$@" /dev/stdin >"$work/out" 2>"$work/err"; status=$? ;;
    stdin_redirected) "$host" "$@" /dev/stdin <"$file" >"$work/out" 2>"$work/err"; status=$? ;;
    fifo)
      rm -f "$fifo"
      mkfifo "$fifo"
      cat "$file" >"$fifo" &
      "$host" "$@" "$fifo" >"$work/out" 2>"$work/err"; status=$?
      wait
      ;;
    pipe_by_name) "$host" "$@" <(cat "$file") >"$work/out" 2>"$work/err"; status=$? ;;
  esac
  echo "status $status"
  # The input's name as each way shows it.
  sed -e "s#$file#CONFIG#g" -e "s#<stdin>#CONFIG#g" -e "s#/dev/stdin#CONFIG#g" \
      -e "s#$fifo#CONFIG#g" -e "s#/dev/fd/[0-9]*#CONFIG#g" -e "s#/proc/self/fd/[0-9]*#CONFIG#g" \
      "$work/out" "$work/err"
}

ways=(file dash stdin_piped stdin_redirected fifo pipe_by_name)
for label in "${labels[@]}"; do
  for mark in none bom; do
    file="$work/$label-$mark.json"
    if [[ $mark == bom ]]; then printf '\xef\xbb\xbf' >"$file"; else : >"$file"; fi
    if [[ $label == valid ]]; then
      cat "$examples/default.json" >>"$file"
    else
      printf "${texts[$label]}" >>"$file"
    fi
    # The errors from validate; the report, of the valid one, from run.
    commands=("validate")
    [[ $label == valid ]] && commands+=("run --json --module $module")
    for command in "${commands[@]}"; do
      # shellcheck disable=SC2086 # the command's words
      expected=$(run_way file "$file" $command)
      case_name="$label, mark $mark, $command"
      [[ $command == validate && ${expected%%$'\n'*} != "status ${statuses[$label]}" ]] &&
        fail "$case_name: from the file: ${expected%%$'\n'*}"
      if [[ -n ${lines[$label]:-} && $expected != *"CONFIG${lines[$label]}"* ]]; then
        fail "$case_name: from the file, no line '${lines[$label]}' in:"$'\n'"$expected"
      fi
      for way in "${ways[@]:1}"; do
        # shellcheck disable=SC2086
        got=$(run_way "$way" "$file" $command)
        [[ $got == "$expected" ]] ||
          fail "$case_name: $way gives"$'\n'"$got"$'\n'"where the file gives"$'\n'"$expected"
      done
    done
  done
done
if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "every way gives what the file gives"
