#!/usr/bin/env bash
# Builds the native fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build/fuzz, linked with the libraries the
# program ships, built natively by scripts/build-deps.sh from the same Debian
# sources into the dependency cache. Needs the packages that
# scripts/setup-debian.sh installs; independent of the Windows trees.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

mkdir -p "$build/fuzz"
bash "$root/scripts/build-deps.sh" native "$build/fuzz/deps-native.cmake"
source "$root/scripts/ccache-env.sh"
cmake -S "$root/fuzz" -B "$build/fuzz" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DLUMIDOR_DEPS_FILE="$build/fuzz/deps-native.cmake" >/dev/null
cmake --build "$build/fuzz" -j "$(nproc)"
# The machine's own forms of these libraries must not slip in.
for target in "$build"/fuzz/fuzz_*; do
  if ldd "$target" | grep -E 'lib(z|png16|jpeg|webp|webpdemux|curl|curlpp|minizip)\.so'; then
    echo "fuzz-build: $(basename "$target") links a shared library the program does not ship" >&2
    exit 1
  fi
done
