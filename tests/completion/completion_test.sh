#!/usr/bin/env bash
# The bash completion of addwords, run as bash-completion runs it: each case
# is a command line being completed and the words offered for its last word.
#   completion_test.sh COMPLETION-SCRIPT
# Exits 77 (skipped) where bash-completion is not installed.
set -u
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "no bash-completion to run the script in"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$1"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch vocab.lst VERBS.LST notes.txt new.csv new.tsv
mkdir folder

failed=0
# expect "WANTED" WORD...: completes the last WORD of `addwords WORD...`.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=(addwords "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _addwords addwords "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  local got
  got=$( ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")
  if [ "$got" != "$wanted" ]; then
    echo "addwords $*: offered '$got', wanted '$wanted'"
    failed=1
  fi
}

expect "--export --export=csv --export=tsv " --ex
expect "--find= --format= " --f
expect "--dry-run " --d
expect "--header --help " --h
expect "--separator= " --sep
expect "csv tsv " --export=
expect "csv " --export=c
expect "csv tsv " --format ""
expect "tsv " --format=t
expect "VERBS.LST folder vocab.lst " ""
expect "VERBS.LST folder vocab.lst " --export ""
expect "VERBS.LST folder vocab.lst " --find dog ""
expect "folder new.csv new.tsv notes.txt " --import ""
expect "new.csv " -i new.c
expect "" --find ""
expect "" -s ""
exit $failed
