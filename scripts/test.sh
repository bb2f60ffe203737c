#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a prefix made for the
# build tree, with one persistent wineserver and a virtual X display: the
# x86_64 suite on every machine, the i686 suite where 32-bit code runs
# (scripts/wine-env.sh decides; LUMIDOR_64BIT_ONLY=1 skips it anywhere); then
# installs the program and runs the end-to-end test (tests/e2e/) with each
# bitness that runs here; then the document-photo judge and the fuzz replay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
bash "$root/tests/scripts/wine_env_test.sh"
source "$root/scripts/test-env.sh"

# One suite after the other: both start the program, whose single-instance
# mutex lives in the one wineserver.
failed=()
for arch in $LUMIDOR_ARCHES; do
  echo "== $arch suite"
  ctest --test-dir "$build/$arch" --output-on-failure -j "$(nproc)" --timeout 600 ||
    failed+=("$arch")
done

# The installed program, as a user drives it (its own prefix and display).
bash "$root/scripts/install.sh"
for arch in $LUMIDOR_ARCHES; do
  echo "== $arch end-to-end"
  bash "$root/tests/e2e/run-e2e.sh" "$arch" || failed+=("$arch end-to-end")
done

# Document photos of the shared portraits through the engines, judged with
# networks of the judge's own.
bash "$root/scripts/judge-photos.sh" || failed+=("document-photo judge")

# The parsers' fuzz targets, natively under the sanitizers: corpora, kept
# reproducers and a few seconds of fuzzing each.
bash "$root/scripts/fuzz-replay.sh" || failed+=("fuzz replay")

if [ ${#failed[@]} -gt 0 ]; then
  echo "lumidor: failing: ${failed[*]}" >&2
  exit 1
fi
echo "lumidor: every suite passed: $LUMIDOR_ARCHES, their end-to-end tests, the document-photo judge and the fuzz replay"
