#!/usr/bin/env bash
# Creates (once) a 64-bit Wine prefix for the program or its tests:
#   wine-prefix.sh PREFIX
# The layouts' Chinese UI font is mapped to an installed CJK font.
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ -f "$prefix/.lumidor-ready" ]; then
  exit 0
fi
mkdir -p "$prefix"
WINEARCH=win64 wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '微软雅黑' /t REG_SZ \
  /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ \
  /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.lumidor-ready"
