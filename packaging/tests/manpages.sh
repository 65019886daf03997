#!/usr/bin/env bash
# Every installed program has a manual page in packaging/man/ whose SYNOPSIS and OPTIONS name exactly
# the options its --help names, and every page belongs to a program; a bash completion beside them
# (packaging/bash-completion/NAME) offers exactly those options too:
#   manpages.sh MANDIR COMPLETIONDIR NAME=PROGRAM_FILE...
set -euo pipefail
mandir=$1 completiondir=$2
shift 2
export QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Option words: a dash or two and a letter, at the start of a line or after a blank, "[", "(", "|" or ",".
options_in() {
  grep -oE '(^|[][[:space:](|,])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]+//' | sort -u
}

# The words a completion offers after an option's dash: the lists given to compgen -W.
completion_options() {
  tr '\n' ' ' <"$1" | grep -oE "compgen -W '[^']*'" | sed -E "s/^compgen -W '//; s/'$//; s/=//g" |
    tr ' ' '\n' | options_in
}

# The SYNOPSIS and OPTIONS sections of a page, as plain text: no font changes, "\-" as "-".
page_options() {
  awk '/^\.SH /{keep = ($2 == "SYNOPSIS" || $2 == "OPTIONS"); next} keep' "$1" |
    sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/^\.[A-Z]+ ?//' | options_in
}

declare -A pages=()
for page in "$mandir"/*.[18]; do
  name=$(basename "$page")
  pages[${name%.*}]=$page
done

for pair in "$@"; do
  name=${pair%%=*} program=${pair#*=}
  page=${pages[$name]:-}
  if [ -z "$page" ]; then
    fail "$name has no manual page $mandir/$name.1 (or .8)"
    continue
  fi
  unset "pages[$name]"
  help=$(timeout 20 "$program" --help 2>&1) || { fail "$name --help failed: $help"; continue; }
  from_help=$(options_in <<<"$help")
  from_page=$(page_options "$page")
  only_help=$(comm -23 <(echo "$from_help") <(echo "$from_page") | tr '\n' ' ')
  only_page=$(comm -13 <(echo "$from_help") <(echo "$from_page") | tr '\n' ' ')
  [ -z "${only_help// }" ] || fail "$name: in --help but not in $(basename "$page"): $only_help"
  [ -z "${only_page// }" ] || fail "$name: in $(basename "$page") but not in --help: $only_page"
  if [ -f "$completiondir/$name" ]; then
    bash -n "$completiondir/$name" || fail "$completiondir/$name: not valid bash"
    offered=$(completion_options "$completiondir/$name")
    [ "$offered" = "$from_help" ] ||
      fail "$name: completion offers $(echo $offered), --help names $(echo $from_help)"
  fi
  if grep -qE '^\.TH [A-Z][A-Z-]* [18] ' "$page"; then :; else fail "$(basename "$page"): no .TH line with section 1 or 8"; fi
done
for name in "${!pages[@]}"; do
  fail "${pages[$name]} names no installed program"
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages and completions: $# programs, options as in --help"
