#!/usr/bin/env bash
# Lints every manual page in a directory with mandoc.
#
#   lint_manuals.sh MANDIR
#
# Every message fails the test, style messages included, except two that
# the pages cannot avoid: the operating system named in .Os (the pages name
# this project there), and references to pages that are not installed on
# this machine but stand in MANDIR themselves. Exits 77 (skipped) when
# mandoc is not installed.
set -uo pipefail

mandir=${1:?usage: lint_manuals.sh MANDIR}
if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed: manual pages not linted (apt-get install mandoc)"
  exit 77
fi

pages=("$mandir"/*.[1-9])
[ -f "${pages[0]}" ] || { echo "no manual pages in $mandir"; exit 1; }

messages=$(mandoc -Tlint "${pages[@]}" 2>&1 | while IFS= read -r message; do
  case $message in
    *"STYLE: operating system explicitly specified: Os bay-state-tools"*) continue ;;
  esac
  reference='STYLE: referenced manual not found: Xr ([^ ]+) ([1-9])'
  if [[ $message =~ $reference ]] &&
     [ -f "$mandir/${BASH_REMATCH[1]}.${BASH_REMATCH[2]}" ]; then
    continue
  fi
  printf '%s\n' "$message"
done)
if [ -n "$messages" ]; then
  printf '%s\n' "$messages"
  echo "FAIL: mandoc -Tlint found the problems above"
  exit 1
fi
echo "${#pages[@]} manual pages lint clean"
