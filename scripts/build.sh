#!/usr/bin/env bash
# Sets up the machine, builds the dependencies and both build trees, each
# with the program, its tests, the engines and the stand-ins:
#   build/i686    the product: the 32-bit program, and the 32-bit engines
#   build/x86_64  the same for 64-bit Windows, and the 64-bit engines that
#                 the 32-bit program uses there
# Both build on every machine. Where no 32-bit code runs (scripts/wine-env.sh
# decides) the i686 tests cannot run and are not built: of build/i686 only its
# target `product` is, the program folder's part of it and the engines and
# component archive that the x86_64 tests use.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/scripts/setup-debian.sh"
source "$root/scripts/wine-env.sh"
i686_target=all
[ "$LUMIDOR_NO_32BIT" = 0 ] || i686_target=product
mkdir -p "$build"
# Both architectures' libraries at once: their configure steps run one check
# after another and would leave cores idle.
deps=()
for arch in i686 x86_64; do
  bash "$root/scripts/build-deps.sh" "$arch" "$build/deps-$arch.cmake" &
  deps+=("$!")
done
for pid in "${deps[@]}"; do
  wait "$pid"
done

source "$root/scripts/ccache-env.sh"
for arch in i686 x86_64; do
  cmake -S "$root" -B "$build/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DLUMIDOR_DEPS_FILE="$build/deps-$arch.cmake" >/dev/null
done
# The tests of each tree use engines of the other: both are built before any
# test runs.
cmake --build "$build/x86_64" -j "$jobs"
cmake --build "$build/i686" -j "$jobs" --target "$i686_target"
