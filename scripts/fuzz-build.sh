#!/usr/bin/env bash
# Builds the native fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build/fuzz. Needs the packages that
# scripts/setup-debian.sh installs; independent of the Windows trees.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

cmake -S "$root/fuzz" -B "$build/fuzz" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build/fuzz" -j "$(nproc)"
