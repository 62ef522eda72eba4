#!/usr/bin/env bash
# The bash completion of vorka-records, loaded as bash-completion loads it, asked to complete
# command lines in a folder with a file, a directory and a data file in it.
#   completion_test.sh COMPLETION_FILE
# Exit status 77 (a skip) where bash-completion is not installed.
set -uo pipefail
completion=$1
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "bash-completion is not installed (scripts/ensure-tools.sh tests)"
  exit 77
fi
# bash_completion expects an interactive shell's settings; it sets and reads variables that
# are unset until then.
set +u
# shellcheck source=/dev/null
source "$framework"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/site" "$work/site/filiale 2"
: >"$work/site/VORKA.DAT"
: >"$work/site/VORKA.SIK"
cd "$work/site" || exit 1

failures=0
# expect "COMMAND LINE" "EXPECTED WORDS, sorted, one space apart"
# The line is completed at its end; a line ending in a space completes a new word.
expect() {
  local line=$1 wanted=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _vorka_records vorka-records "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | xargs -d '\n' echo)
  if [ "$got" != "$wanted" ]; then
    echo "'$line': got '$got', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "vorka-records " "browse check csv list preflight"
expect "vorka-records c" "check csv"
expect "vorka-records pre" "preflight"
expect "vorka-records --" "--help --version"
expect "vorka-records check --" "--cp850 --help --json"
expect "vorka-records preflight --" "--help --json"
expect "vorka-records list --" "--count --cp850 --from --help --layout --utf8"
expect "vorka-records csv --" "--help --layout"
expect "vorka-records list --layout " "04 05"
expect "vorka-records csv --layout=0" "04 05"
expect "vorka-records list --from " ""
# Directories for check and preflight, any number of them; files for the others, one.
expect "vorka-records check " "filiale 2"
expect "vorka-records preflight . fil" "filiale 2"
expect "vorka-records list VORKA." "VORKA.DAT VORKA.SIK"
expect "vorka-records csv --layout 04 VORKA.S" "VORKA.SIK"
expect "vorka-records browse V" "VORKA.DAT VORKA.SIK"
expect "vorka-records browse VORKA.DAT " ""
expect "vorka-records list VORKA.DAT --" "--count --cp850 --from --help --layout --utf8"
expect "vorka-records nonsense " ""

if [ $failures -gt 0 ]; then
  echo "$failures completion(s) wrong"
  exit 1
fi
echo "all completions as expected"
