#!/usr/bin/env bash
# Runs a Windows executable under Wine in the build tree's prefix; CTest's
# emulator for every test. WINEPREFIX and LUMIDOR_WINE come from the caller
# (scripts/test.sh).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "${LUMIDOR_WINE:-wine}" "$@"
