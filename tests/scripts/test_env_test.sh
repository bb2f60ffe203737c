#!/usr/bin/env bash
# The test environment (scripts/test-env.sh) keeps Wine's desktop process, the
# one it started apart from every test's output, for its whole life. Were that
# process to end, the next test to touch the desktop would start it again with
# that test's output pipe, and CTest would wait for the pipe as long as other
# tests keep the desktop. Run by scripts/test.sh before the suites: it stops
# the prefix's wineserver when it ends, as the environment does.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Prints "<pid> <its standard output> <its standard error>" of the prefix's
# desktop process, at first and after the desktop has been left alone.
# shellcheck disable=SC2016
if ! seen=$(bash -c 'set -euo pipefail
  root=$1 build=$2
  source "$root/scripts/test-env.sh" >&2
  desktop() {
    local p
    for p in $(pgrep -f "explorer.exe /desktop" || true); do
      if tr "\0" "\n" <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        echo "$p $(readlink "/proc/$p/fd/1") $(readlink "/proc/$p/fd/2")"
      fi
    done
    return 0
  }
  desktop
  sleep 3  # the desktop process ends a second after its last other user
  desktop' _ "$root" "$build" 2>"$log"); then
  echo "test-env: FAILED: the test environment did not start"
  cat "$log"
  exit 1
fi
first=$(head -n 1 <<<"$seen")
later=$(sed -n 2p <<<"$seen")
if [ -z "$first" ] || [ "$later" != "$first" ] || [[ "$first" == *pipe:* ]]; then
  printf 'test-env: FAILED: the desktop process, at first and 3 s later (pid, output, error):\n%s\n%s\n' \
    "${first:-none}" "${later:-none}"
  exit 1
fi
echo "test-env: the desktop process stays, apart from the tests' output"
