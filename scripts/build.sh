#!/usr/bin/env bash
# Sets up the machine, builds the dependencies and both build trees:
#   build/i686    the program, its tests and the 32-bit engines
#   build/x86_64  the 64-bit engine executables
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup-debian.sh"
mkdir -p "$build"
for arch in i686 x86_64; do
  bash "$root/scripts/build-deps.sh" "$arch" "$build/deps-$arch.cmake"
done

configure() { # arch, extra cmake arguments...
  local arch=$1
  shift
  cmake -S "$root" -B "$build/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DLUMIDOR_DEPS_FILE="$build/deps-$arch.cmake" "$@" >/dev/null
}
configure i686
configure x86_64 -DLUMIDOR_ENGINES_ONLY=ON
cmake --build "$build/x86_64" -j "$jobs"
cmake --build "$build/i686" -j "$jobs"
