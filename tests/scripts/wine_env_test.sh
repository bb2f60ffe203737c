#!/usr/bin/env bash
# The bitness check of scripts/wine-env.sh against fake Wine loader folders:
# each row names the loaders present and how the 32-bit one behaves, and what
# the check must decide. Run by scripts/test.sh before the suites.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fake_loader() { # path, exit code, message
  printf '#!/bin/sh\necho "%s" >&2\nexit %s\n' "$3" "$2" > "$1"
  chmod +x "$1"
}

# name | loaders (none, 64, 64+32ok, 64+32bad) | LUMIDOR_64BIT_ONLY | exit | arches | message part
rows=(
  "both run|64+32ok|0|0|x86_64 i686|runs 32-bit and 64-bit code"
  "kernel refuses 32-bit|64+32bad|0|0|x86_64|Exec format error"
  "no 32-bit side|64|0|0|x86_64|wine32:i386) is not installed"
  "forced 64-bit only|64+32ok|1|0|x86_64|LUMIDOR_64BIT_ONLY is set"
  "no Wine at all|none|0|1||wine64 is missing"
)
passed=0 failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r name loaders forced want_exit want_arches want_text <<<"$row"
  dir=$scratch/${name// /_}
  mkdir -p "$dir"
  case "$loaders" in
    64*) fake_loader "$dir/wine64" 0 "" ;;
  esac
  case "$loaders" in
    *32ok) fake_loader "$dir/wine" 0 "wine-8.0" ;;
    *32bad) fake_loader "$dir/wine" 126 "$dir/wine: cannot execute binary file: Exec format error" ;;
  esac
  out=$(LUMIDOR_WINE_DIR=$dir LUMIDOR_64BIT_ONLY=$forced bash -c \
    'set -euo pipefail; source "$1/scripts/wine-env.sh"; echo "arches=$LUMIDOR_ARCHES no32=$LUMIDOR_NO_32BIT"; echo "wine64=$LUMIDOR_WINE64"' _ "$root" 2>&1)
  code=$?
  lines=$(grep -c '^lumidor: ' <<<"$out")
  ok=1
  [ "$code" = "$want_exit" ] || ok=0
  [ "$lines" = 1 ] || ok=0  # exactly one line says what was decided or what is wrong
  grep -qF -- "$want_text" <<<"$out" || ok=0
  if [ "$want_exit" = 0 ]; then
    grep -qx "arches=$want_arches no32=$([ "$want_arches" = x86_64 ] && echo 1 || echo 0)" <<<"$out" || ok=0
    grep -qxF "wine64=$dir/wine64" <<<"$out" || ok=0  # 64-bit programs: the 64-bit loader itself
  fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s (exit %s)\n%s\n' "$name" "$code" "$out"
  fi
done
echo "wine-env: $passed passed, $failed failed"
[ "$failed" = 0 ]
