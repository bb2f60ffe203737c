#!/usr/bin/env bash
# Creates (once) a 64-bit Wine prefix for the program or its tests:
#   wine-prefix.sh PREFIX
# The layouts' Chinese UI font is mapped to an installed CJK font. Wine is
# started as LUMIDOR_WINE (scripts/wine-env.sh).
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
prefix=${1:?usage: wine-prefix.sh PREFIX}
wine=${LUMIDOR_WINE:-wine}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ -f "$prefix/.lumidor-ready" ]; then
  exit 0
fi
mkdir -p "$prefix"
# On a 64-bit-only machine this warns that the 32-bit rundll32 cannot start.
WINEARCH=win64 "$wine" wineboot -i >/dev/null 2>&1
for face in '微软雅黑' 'Microsoft YaHei'; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
    /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
wineserver -w
# A prefix that cannot run a program is not kept.
"$wine" cmd /c exit >/dev/null 2>&1 ||
  { echo "lumidor: Wine cannot run programs in $prefix ($wine)" >&2; exit 1; }
wineserver -w
touch "$prefix/.lumidor-ready"
