#!/usr/bin/env bash
# Lays out the installed program folder of each build tree and packs the
# 32-bit one (the product) as a portable zip. Needs both trees built
# (scripts/build.sh):
#   build/i686/install     the 32-bit program folder
#   build/x86_64/install   the 64-bit one, for machines that run no 32-bit code
#   build/Lumidor-<version>-win32.zip   the 32-bit folder as it is installed
# Installing over an earlier install keeps what the program wrote there (the
# engine component, data/categories_v2.dat); the zip is packed from a clean
# install of its own.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

for arch in i686 x86_64; do
  cmake --install "$build/$arch" --prefix "$build/$arch/install" >/dev/null
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/i686/CMakeCache.txt")
stage="$build/i686/package"
rm -rf "$stage"
cmake --install "$build/i686" --prefix "$stage" >/dev/null
zip="$build/Lumidor-$version-win32.zip"
python3 "$root/scripts/pack-zip.py" "$stage" "$zip"
echo "Installed $build/i686/install and $build/x86_64/install; packed $zip"
