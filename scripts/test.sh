#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a prefix made for the
# build tree, with one persistent wineserver and a virtual X display: the
# x86_64 suite on every machine, the i686 suite where 32-bit code runs
# (scripts/wine-env.sh decides; LUMIDOR_64BIT_ONLY=1 skips it anywhere); then
# installs the program and runs the end-to-end test (tests/e2e/) with each
# bitness that runs here. The document-photo judge and the fuzz build need no
# screen: they run beside the suites, and their output is printed after them;
# last the fuzz replay, on a machine left to it (its time-outs are timed).
#
# Where 32-bit code runs, the 64-bit-only road is run too, through the real
# machine check: a Wine folder whose 32-bit loader fails as the kernel of such
# a machine makes it fail. The build's choice (scripts/build.sh), the x86_64
# suite and the x86_64 end-to-end test run on that road there, so that CI
# proves both roads wherever it runs.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
bash "$root/tests/scripts/on_error_test.sh"
bash "$root/tests/scripts/wine_env_test.sh"
bash "$root/tests/scripts/test_env_test.sh"
bash "$root/tests/scripts/beside_test.sh"
bash "$root/tests/scripts/build_deps_test.sh"
source "$root/scripts/test-env.sh"

failed=()
# The judge and the fuzz build run beside the suites (scripts/beside.sh);
# a run that stops early ends them and then the test environment.
source "$root/scripts/beside.sh"
trap 'end_beside; stop_wine_session' EXIT

# Document photos of the shared portraits through the engines, judged with
# networks of the judge's own; the native fuzz build.
beside "document-photo judge" bash "$root/scripts/judge-photos.sh"
beside "fuzz build" bash "$root/scripts/fuzz-build.sh"

# suite ARCH: one CTest run of a build tree, then every skipped test with its
# reason (a CTest entry runs a test executable or a share of it, so CTest
# cannot say).
suite() {
  local results="$build/$1/test-results" status=0
  rm -rf "$results"
  ctest --test-dir "$build/$1" --output-on-failure -j "$(nproc)" --timeout 600 || status=1
  python3 "$root/scripts/test-skips.py" "$results" || status=1
  return "$status"
}

# simulated_road: prints the exports of the machine check made through a Wine
# folder whose 32-bit loader the kernel refuses (the real wine64 beside it).
simulated_road() {
  local fake="$build/wine-64bit-only"
  mkdir -p "$fake"
  ln -sfn "${LUMIDOR_WINE_DIR:-/usr/lib/wine}/wine64" "$fake/wine64"
  printf '#!/bin/sh\necho "%s: cannot execute binary file: Exec format error" >&2\nexit 126\n' \
    "$fake/wine" >"$fake/wine"
  chmod +x "$fake/wine"
  LUMIDOR_WINE_DIR=$fake bash -c 'set -euo pipefail
    source "$1/scripts/wine-env.sh" >&2
    [ "$LUMIDOR_ARCHES" = x86_64 ] || { echo "lumidor: the machine check chose $LUMIDOR_ARCHES" >&2; exit 1; }
    export -p | grep -E " (LUMIDOR_WINE_DIR|LUMIDOR_WINE|LUMIDOR_ARCHES|LUMIDOR_NO_32BIT|WINELOADER)="' _ "$root"
}

for arch in $LUMIDOR_ARCHES; do
  echo "== $arch suite"
  suite "$arch" || failed+=("$arch suite")
done
road64=
if [ "$LUMIDOR_NO_32BIT" = 0 ]; then
  if road64=$(simulated_road); then
    label="build, 64-bit-only road (simulated)"
    echo "== $label"
    (eval "$road64" && bash "$root/scripts/build.sh") || failed+=("$label")
    label="x86_64 suite, 64-bit-only road (simulated)"
    echo "== $label"
    (eval "$road64" && suite x86_64) || failed+=("$label")
  else
    echo "lumidor: the machine check fails on the 64-bit-only road" >&2
    failed+=("64-bit-only machine check")
    road64=
  fi
fi

# The installed program, as a user drives it (its own prefix and display);
# the 64-bit program on the 64-bit-only road where that road is simulated.
bash "$root/scripts/install.sh"
# The zip must hold exactly what a fresh install of the 32-bit tree makes,
# on every machine (the i686 end-to-end test, which runs it, needs 32-bit code).
echo "== win32 zip"
zip_check=$(mktemp -d)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/i686/CMakeCache.txt")
cmake --install "$build/i686" --prefix "$zip_check/fresh-install" >/dev/null
/usr/bin/python3 "$root/tests/e2e/driver.py" check-zip "$build/Lumidor-$version-win32.zip" \
  "$zip_check/fresh-install" || failed+=("win32 zip")
rm -rf "$zip_check"
for arch in $LUMIDOR_ARCHES; do
  label="$arch end-to-end"
  if [ "$arch" = x86_64 ] && [ -n "$road64" ]; then
    label="$arch end-to-end, 64-bit-only road (simulated)"
    echo "== $label"
    (eval "$road64" && bash "$root/tests/e2e/run-e2e.sh" "$arch") || failed+=("$label")
    continue
  fi
  echo "== $label"
  bash "$root/tests/e2e/run-e2e.sh" "$arch" || failed+=("$label")
done

finish_beside "document-photo judge" "fuzz build"

# The parsers' fuzz targets, natively under the sanitizers: corpora, kept
# reproducers and a few seconds of fuzzing each (its build is done by now).
if [[ " ${failed[*]} " != *" fuzz build "* ]]; then
  bash "$root/scripts/fuzz-replay.sh" || failed+=("fuzz replay")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "lumidor: failing: ${failed[*]}" >&2
  exit 1
fi
echo "lumidor: every suite passed: $LUMIDOR_ARCHES${road64:+ and x86_64 on the 64-bit-only road}, their end-to-end tests, the document-photo judge and the fuzz replay"
