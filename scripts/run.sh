#!/usr/bin/env bash
# Builds everything, installs it (scripts/install.sh) and starts the program
# from its installed folder under Wine on the current display (a virtual one
# when there is none): the 32-bit program, or the 64-bit one on a machine that
# runs no 32-bit code (scripts/wine-env.sh). On the first run the engine
# component is not there yet: the program's set-up dialog installs it on the
# first processing.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
bash "$root/scripts/install.sh"
source "$root/scripts/wine-env.sh"

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
case " $LUMIDOR_ARCHES " in
  *" i686 "*) arch=i686 ;;
  *) arch=x86_64 ;;
esac
folder="$build/$arch/install"
# An engine component installed from an older archive is dropped, so that the
# set-up dialog installs the one this build made.
for bits in 32 64; do
  if [ -d "$folder/vemo$bits" ] &&
    ! cmp -s "$folder/components/vemo$bits.zip" "$folder/vemo$bits/redist.zip"; then
    rm -rf "$folder/vemo$bits"
  fi
done
exe="$folder/Lumidor.exe"
echo "Starting $exe"
cd "$folder"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$LUMIDOR_WINE" "$exe" "$@"
fi
exec "$LUMIDOR_WINE" "$exe" "$@"
