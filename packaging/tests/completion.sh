#!/usr/bin/env bash
# The bash completions offer option values only where the program takes them: hvtail takes
# --compress=WHEN, not "--compress WHEN". Needs the bash-completion package (skipped without it).
#   completion.sh COMPLETION_DIR
set -uo pipefail
dir=$1
lib=/usr/share/bash-completion/bash_completion
if [ ! -f "$lib" ]; then
  echo "bash-completion is not installed: skipped"
  exit 0
fi
source "$lib"
source "$dir/hvtail"
failed=0
# expect LINE WORDS... -- EXPECTED: completes LINE (split into WORDS as bash does) and compares.
expect() {
  local line=$1 words=() expected
  shift
  while [ "$1" != "--" ]; do words+=("$1"); shift; done
  expected=$2
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1)) COMPREPLY=()
  _hvtail 2>/dev/null
  if [ "${COMPREPLY[*]}" != "$expected" ]; then
    echo "FAIL: '$line' completes to '${COMPREPLY[*]}', expected '$expected'"
    failed=1
  fi
}
expect "hvtail --compress=" hvtail --compress = "" -- "auto on off"
expect "hvtail --compress=o" hvtail --compress = o -- "on off"
expect "hvtail --compress " hvtail --compress "" -- ""
exit $failed
