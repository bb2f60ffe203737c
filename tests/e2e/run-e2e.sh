#!/usr/bin/env bash
# The installed program driven as a user drives it: a fresh copy of the
# installed folder (the win32 zip unpacked, or a fresh install of the tree),
# its own Wine prefix and virtual display, real mouse and keyboard input
# through the X server (xdotool), and the saved files checked (driver.py).
#
#   run-e2e.sh ARCH
#
# i686 runs the win32 zip (scripts/install.sh packs it), first compared with
# a fresh install of the 32-bit tree: it must hold exactly that folder.
# x86_64 runs a fresh cmake --install of its tree. Wine is started as
# scripts/wine-env.sh says.
set -euo pipefail
source "$(dirname "$0")/../../scripts/on-error.sh"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
arch=${1:?usage: run-e2e.sh i686|x86_64}
source "$root/scripts/wine-env.sh" >/dev/null
wine=$LUMIDOR_WINE
case "$arch" in
  i686)
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/i686/CMakeCache.txt")
    source="$build/Lumidor-$version-win32.zip" ;;
  x86_64) source="$build/x86_64" ;;
  *) echo "run-e2e: unknown architecture $arch" >&2; exit 2 ;;
esac
python=/usr/bin/python3  # Debian's, with python3-pil
work="$build/e2e/$arch"
prefix="$build/e2e/wineprefix"

rm -rf "$work"
mkdir -p "$work"
if [ "${source##*.}" = zip ]; then
  cmake --install "$build/i686" --prefix "$work/fresh-install" >/dev/null
  "$python" "$here/driver.py" check-zip "$source" "$work/fresh-install"
  "$python" -m zipfile -e "$source" "$work/Lumidor"
else
  cmake --install "$source" --prefix "$work/Lumidor" >/dev/null
fi
"$python" "$here/driver.py" check-executables "$work/Lumidor"
# Loopback only: telemetry and the catalogue server point at a closed port.
sed -i 's/^content_host=[^\r]*/content_host=127.0.0.1:9/; s/^host=[^\r]*/host=127.0.0.1:9/' \
  "$work/Lumidor/data/vemo.ini"

source "$root/scripts/wine-session.sh"
bash "$root/scripts/wine-prefix.sh" "$prefix"
# No work files of an earlier run: every step runs its engine.
rm -rf "$prefix"/drive_c/users/*/Temp/morvane_VEMO
# The prefix's Desktop must not be the host's.
desktop=$(ls -d "$prefix"/drive_c/users/*/Desktop 2>/dev/null | head -1 || true)
if [ -n "$desktop" ] && [ -L "$desktop" ]; then
  rm "$desktop" && mkdir "$desktop"
fi

start_wine_session "$prefix" 1600x1000x24
trap stop_wine_session EXIT

echo "End-to-end test of $source"
"$python" "$here/driver.py" run --program "$work/Lumidor" --out "$work/saved" --wine "$wine" \
  --portraits "${LUMIDOR_PORTRAITS:-$root/../shared/fixtures/portraits}"
