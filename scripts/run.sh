#!/usr/bin/env bash
# Builds everything and starts the program under Wine on the current display
# (a virtual one when there is none): the 32-bit program, or the 64-bit one on
# a machine that runs no 32-bit code (scripts/wine-env.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
case " $LUMIDOR_ARCHES " in
  *" i686 "*) arch=i686 ;;
  *) arch=x86_64 ;;
esac
exe="$build/$arch/app/Lumidor.exe"
echo "Starting $exe"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$LUMIDOR_WINE" "$exe" "$@"
fi
exec "$LUMIDOR_WINE" "$exe" "$@"
