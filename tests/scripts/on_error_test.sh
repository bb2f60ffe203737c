#!/usr/bin/env bash
# A script that stops on a failing command names it (scripts/on-error.sh): one
# "lumidor:" line with the file, the line and the command, also when the
# command fails inside a function or one called from a function; a failure the
# script handles prints nothing. Each row: the script's body after the
# preamble, and the line it must print ("" for none). Run by scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rows=(
  'false|lumidor: s.sh:4: "false" failed (exit 1)'
  'f() { true; grep -q x /dev/null; }; f|lumidor: s.sh:4: "grep -q x /dev/null" failed (exit 1)'
  'f() {
  false
}
g() { f; }
g|lumidor: s.sh:5: "false" failed (exit 1)'
  'x=$(false)|lumidor: s.sh:4: "x=$(false)" failed (exit 1)'
  'f() { false; }; f || true; if f; then :; fi; x=$(false; true)|'
)
failed=0
for row in "${rows[@]}"; do
  body=${row%|*} want=${row##*|}
  printf 'set -euo pipefail\nsource %q\n\n%s\n' "$root/scripts/on-error.sh" "$body" >"$scratch/s.sh"
  got=$(cd "$scratch" && bash s.sh 2>&1 >/dev/null)
  if [ "$got" != "$want" ]; then
    printf 'on-error: FAILED for\n%s\nwant: %s\ngot:  %s\n' "$body" "${want:-nothing}" "${got:-nothing}"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "on-error: ${#rows[@]} scripts, each failure named once"
exit "$failed"
