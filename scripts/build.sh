#!/usr/bin/env bash
# Sets up the machine, builds the dependencies and both build trees, each
# with the program, its tests, the engines and the stand-ins:
#   build/i686    the product: the 32-bit program, and the 32-bit engines
#   build/x86_64  the same for 64-bit Windows, and the 64-bit engines that
#                 the 32-bit program uses there
# Both build on every machine; which of them can run is scripts/wine-env.sh's
# question.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup-debian.sh"
mkdir -p "$build"
for arch in i686 x86_64; do
  bash "$root/scripts/build-deps.sh" "$arch" "$build/deps-$arch.cmake"
done

# Compiler results are cached outside the clone too, shared by every clone.
export CCACHE_DIR=${LUMIDOR_CCACHE_DIR:-/var/cache/lumidor-ccache} CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
for arch in i686 x86_64; do
  cmake -S "$root" -B "$build/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLUMIDOR_DEPS_FILE="$build/deps-$arch.cmake" >/dev/null
done
# The tests of each tree use engines of the other: both are built before any
# test runs.
cmake --build "$build/x86_64" -j "$jobs"
cmake --build "$build/i686" -j "$jobs"
