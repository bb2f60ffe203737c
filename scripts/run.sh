#!/usr/bin/env bash
# Builds everything and starts the program under Wine on the current display
# (a virtual one when there is none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
exe="$build/i686/app/Lumidor.exe"
echo "Starting $exe"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a wine "$exe" "$@"
fi
exec wine "$exe" "$@"
