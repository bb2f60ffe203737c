#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a prefix made for the
# build tree, with one persistent wineserver and a virtual X display: the
# x86_64 suite on every machine, the i686 suite where 32-bit code runs
# (scripts/wine-env.sh decides; LUMIDOR_64BIT_ONLY=1 skips it anywhere).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
bash "$root/tests/scripts/wine_env_test.sh"
source "$root/scripts/wine-env.sh"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"

# Windows need an X display; the tests get their own.
for n in $(seq 90 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 3200x1800x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY=":$n"
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$n" ] || { echo "lumidor: Xvfb did not start on :$n" >&2; exit 1; }
wineserver -p 2>/dev/null || true  # one may already be running for this prefix
# Start Wine's own services now, detached from CTest's output pipes: a service
# first started by a test would hold the pipe open and CTest would wait for it.
"$LUMIDOR_WINE" cmd /c exit </dev/null >/dev/null 2>&1
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

# One suite after the other: both start the program, whose single-instance
# mutex lives in the one wineserver.
failed=()
for arch in $LUMIDOR_ARCHES; do
  echo "== $arch suite"
  ctest --test-dir "$build/$arch" --output-on-failure -j "$(nproc)" --timeout 600 ||
    failed+=("$arch")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "lumidor: failing suites: ${failed[*]}" >&2
  exit 1
fi
