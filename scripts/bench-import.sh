#!/usr/bin/env bash
# What opening a large photo costs (not a test): the whole import (read,
# digest, decode at a reduced scale, work copy written) of 48-megapixel JPEG,
# PNG and WebP photos and a 108-megapixel JPEG, the decode of the slowest data
# each JPEG coding may have within the work bound, and the peak memory of a
# process that imports the 108-megapixel JPEG; for each bitness that runs
# here, through the engine tests' measurements (photos made at run time),
# and the same for photos made by PIL from a shared portrait (in
# build/bench-import: 48-megapixel JPEG, PNG and WebP, a 108-megapixel JPEG).
#
#   bench-import.sh [ARCH...]
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/test-env.sh"
portrait=${LUMIDOR_PORTRAITS:-$root/../shared/fixtures/portraits}/frontal-plain-02-man-suit-grey.jpg
out="$root/build/bench-import"
mkdir -p "$out"
/usr/bin/python3 - "$portrait" "$out" <<'PY'
import os, sys
from PIL import Image
portrait, out = sys.argv[1], sys.argv[2]
with Image.open(portrait) as photo:
    photo = photo.convert("RGB")
    for name, size, fmt, options in [("48mp.jpg", (6000, 8000), "JPEG", {"quality": 92}),
                                     ("48mp.png", (6000, 8000), "PNG", {"compress_level": 6}),
                                     ("48mp.webp", (8000, 6000), "WEBP", {"quality": 90}),
                                     ("108mp.jpg", (12000, 9000), "JPEG", {"quality": 92})]:
        path = os.path.join(out, name)
        if not os.path.exists(path):
            photo.resize(size, Image.LANCZOS).save(path, fmt, **options)
PY
export LUMIDOR_BENCH_PHOTOS="Z:$out/48mp.jpg;Z:$out/48mp.png;Z:$out/48mp.webp;Z:$out/108mp.jpg"
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=($LUMIDOR_ARCHES)
for arch in "${arches[@]}"; do
  exe="$root/build/$arch/tests/engine/engine_tests.exe"
  echo "== $arch"
  "$root/scripts/wine-run.sh" "$exe" --gtest_also_run_disabled_tests \
    --gtest_filter='WorkCopy.DISABLED_ImportTimes:WorkCopy.A108MegapixelImportStaysWithinItsMemory' |
    grep -aE ' in [0-9.]+ s|^  108 MP import' || true
done
