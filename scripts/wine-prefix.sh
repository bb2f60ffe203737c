#!/usr/bin/env bash
# Creates (once) a 64-bit Wine prefix for the program or its tests:
#   wine-prefix.sh PREFIX
# The layouts' Chinese UI font is mapped to an installed CJK font, and Wine's
# own UI fonts (tooltips, the open and save dialogs) link to it for the
# characters they lack, as Windows links its UI fonts to its CJK fonts. A
# prefix made by an older recipe gets the fonts of this one. Wine is started
# as LUMIDOR_WINE (scripts/wine-env.sh).
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
prefix=${1:?usage: wine-prefix.sh PREFIX}
wine=${LUMIDOR_WINE:-wine}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
recipe="fonts 2"
ready=$prefix/.lumidor-ready
if [ -f "$ready" ] && [ "$(cat "$ready")" = "$recipe" ]; then
  exit 0
fi
cjk_face='WenQuanYi Micro Hei'
cjk_file=wqy-microhei.ttc  # fonts-wqy-microhei
map_fonts() {
  local face
  for face in '微软雅黑' 'Microsoft YaHei'; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
      /d "$cjk_face" /f >/dev/null 2>&1
  done
  for face in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'Segoe UI' 'Arial'; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d "$cjk_file,$cjk_face" /f >/dev/null 2>&1
  done
  wineserver -w
}
if [ -f "$ready" ]; then  # made by an older recipe
  map_fonts
  echo "$recipe" >"$ready"
  exit 0
fi
mkdir -p "$prefix"
# On a 64-bit-only machine this warns that the 32-bit rundll32 cannot start.
WINEARCH=win64 "$wine" wineboot -i >/dev/null 2>&1
map_fonts
# A prefix that cannot run a program is not kept.
"$wine" cmd /c exit >/dev/null 2>&1 ||
  { echo "lumidor: Wine cannot run programs in $prefix ($wine)" >&2; exit 1; }
wineserver -w
echo "$recipe" >"$ready"
