#!/usr/bin/env bash
# Times the engine executables under Wine on a portrait scaled to 2000 pixels
# (long side): each inference task, the resize path, the whole processing
# chain, and one plain JPEG decode + encode (the converter) as the floor.
#   bench-engines.sh [PORTRAIT] [i686|x86_64]
# Needs built trees (scripts/build.sh) and the test prefix (build/wineprefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
portrait=${1:-/work/shared/fixtures/portraits/frontal-plain-04-grimace-bw.jpg}
arch=${2:-i686}
if [ "$arch" = x86_64 ]; then
  dir=$build/x86_64/standins/engines inference=$dir/vemo64/inference64_5.exe
  imagecore=$dir/imagecore64.exe imc=$dir/imc64.exe
else
  dir=$build/i686/standins/engines inference=$dir/vemo32/inference_5.exe
  imagecore=$dir/imagecore32.exe imc=$dir/imc.exe
fi
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
work=$(mktemp -d)
# One persistent wineserver (unless one runs already), and Wine's services
# started apart from our pipes so they cannot hold them open.
started=0
if wineserver -p 2>/dev/null; then started=1; fi
wine cmd /c exit </dev/null >/dev/null 2>&1
cleanup() {
  rm -rf "$work"
  if [ "$started" = 1 ]; then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT
wine "$imc" -o "$work" --format jpeg --suffix _2000 --height 2000 --quality 95 --verbose 0 "$portrait" >/dev/null
src=$(ls "$work"/*_2000.jpg)
n=0
best() { # label, command...: fastest of three runs, in ms
  local label=$1 t0 t1 ms min=
  shift
  for _ in 1 2 3; do
    rm -f "$work"/out_*
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    if [ -z "$min" ] || [ "$ms" -lt "$min" ]; then min=$ms; fi
  done
  eval "t_$label=$min"
}
best floor wine "$imc" -o "$work" --format jpeg --suffix _floor --quality 92 --overwrite all --verbose 0 "$src"
best matting wine "$inference" -t human_matting --matting_model hivision_modnet -i "$src" -o "$work/hm.png" --verbose
best crop wine "$inference" -t crop3 -i "$work/hm.png" -o "$work/crop.png" --width 295 --height 413 --cover --verbose
best background wine "$inference" -t add_background -i "$work/crop.png" -o "$work/bg.jpg" -c 638cce -k 30 --verbose
best resize wine "$imagecore" convert -resize 295x413^ -gravity Center -extent 295x413 -define jpeg:extent=30KB "$src" "$work/rs.jpg"
best jout wine "$inference" -t jout --kib 20 -i "$work/rs.jpg" -o "$work/pass.jpg" --verbose
chain() {
  rm -f "$work"/c_*
  wine "$inference" -t human_matting --matting_model hivision_modnet -i "$src" -o "$work/c_hm.png" --verbose &&
    wine "$inference" -t crop3 -i "$work/c_hm.png" -o "$work/c_crop.png" --width 295 --height 413 --cover --verbose &&
    wine "$inference" -t add_background -i "$work/c_crop.png" -o "$work/c_bg.jpg" -c 638cce -k 30 --verbose
}
best chain chain
printf '%s, %s scaled to 2000 px high (fastest of 3 runs, Wine process start included)\n' "$arch" "$(basename "$portrait")"
printf '%-34s %8s %8s\n' step ms ratio
for label in floor matting crop background resize jout chain; do
  eval "ms=\$t_$label"
  printf '%-34s %8d %8s\n' "$label" "$ms" "$(awk -v a="$ms" -v b="$t_floor" 'BEGIN { printf "%.1f", a / b }')"
done
