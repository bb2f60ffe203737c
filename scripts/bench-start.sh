#!/usr/bin/env bash
# Times what the user waits for, in paired runs under Wine on a virtual
# display of its own (scripts/bench-start.py says what is measured):
#   start-up to the main window against an empty window program,
#   the click on 一寸 to the preview against the bare engine steps,
#   matting plus crop against a plain JPEG decode and encode (the floor),
#   and the peak memory of the program and of each engine.
#
#   bench-start.sh [ARCH [RUNS [--trace]]]   ARCH x86_64 (default) or i686; RUNS 7;
#                                             --trace prints each click's timeline
#
# Needs both trees built (scripts/build.sh: an installed folder takes the
# other bitness's engines). Lays out a fresh installed folder
# (cmake --install) in build/bench/ARCH, builds the empty window and the floor
# with the same mingw-w64 and libjpeg-turbo, and uses its own Wine prefix
# (build/bench/wineprefix). The photo is the second shared portrait cut to
# 764x1146.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
arch=${1:-x86_64}
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
source "$root/scripts/wine-env.sh" >/dev/null
case " $LUMIDOR_ARCHES " in
  *" $arch "*) ;;
  *) echo "bench-start: $arch programs do not run here (runs: $LUMIDOR_ARCHES)" >&2; exit 2 ;;
esac
# A 64-bit program is started by the 64-bit loader itself, as Windows starts
# it: no 32-bit loader in between, whose process would be the one measured.
wine=$LUMIDOR_WINE
[ "$arch" = i686 ] || wine=$LUMIDOR_WINE64
load=$(cut -d' ' -f1-3 /proc/loadavg)
python=/usr/bin/python3  # Debian's, with python3-pil
work="$build/bench/$arch"
prefix="$build/bench/wineprefix"
rm -rf "$work"
mkdir -p "$work"

# The reference programs, with the program's compiler and flags.
source <(sed -n 's/^set(LUMIDOR_DEP_LIBJPEG_TURBO "\(.*\)")$/jpeg=\1/p' "$build/deps-$arch.cmake")
cxx=("$arch-w64-mingw32-g++-posix" -O3 -static -municode -Wl,--file-alignment,4096)
"${cxx[@]}" -mwindows -o "$work/empty_window.exe" "$root/scripts/bench/empty_window.cpp"
"${cxx[@]}" -I"$jpeg/include" -o "$work/jpeg_floor.exe" "$root/scripts/bench/jpeg_floor.cpp" \
  "$jpeg/lib/libjpeg.a" -lpsapi

cmake --install "$build/$arch" --prefix "$work/Lumidor" >/dev/null
# Loopback only: telemetry and the catalogue server point at a closed port.
sed -i 's/^content_host=[^\r]*/content_host=127.0.0.1:9/; s/^host=[^\r]*/host=127.0.0.1:9/' \
  "$work/Lumidor/data/vemo.ini"
photo="$work/portrait-764x1146.jpg"
"$python" - "$root/../shared/fixtures/portraits/frontal-plain-02-man-suit-grey.jpg" "$photo" <<'EOF'
import sys
from PIL import Image, ImageOps
ImageOps.fit(Image.open(sys.argv[1]).convert("RGB"), (764, 1146)).save(sys.argv[2], quality=92)
EOF

source "$root/scripts/wine-session.sh"
bash "$root/scripts/wine-prefix.sh" "$prefix"
rm -rf "$prefix"/drive_c/users/*/Temp/morvane_VEMO

keeper_pid=
cleanup() {
  [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
  stop_wine_session
}
trap cleanup EXIT
start_wine_session "$prefix" 1600x1000x24
# Wine's desktop process ends with the last program; kept, as Windows' shell is.
"$wine" "$work/empty_window.exe" hidden </dev/null >/dev/null 2>&1 &
keeper_pid=$!

echo "bench-start: $arch, $runs paired runs, $(nproc) cores, load average $load"
"$python" "$root/scripts/bench-start.py" --arch "$arch" --wine "$wine" --wine64 "$LUMIDOR_WINE64" \
  --program "$work/Lumidor" --empty "$work/empty_window.exe" --floor "$work/jpeg_floor.exe" \
  --photo "$photo" --work "$work" --runs "$runs" --load "$load" "$@"
