#!/usr/bin/env bash
# Times the engine executables under Wine, as the engines measure themselves
# (LUMIDOR_ENGINE_TEST=stats=: the work without Wine's process start), with
# each step's peak working set:
#   - every portrait scaled to 2000 pixels (long side): each inference task,
#     the resize path and the whole chain (matting, crop, background), against
#     one plain JPEG decode + encode of the same photo (the converter) as the floor;
#   - the second portrait (or the only one) at 764x1146: matting plus crop
#     (the first, a close-up, cut to that shape is framed only past its sides).
#   bench-engines.sh [i686|x86_64|both] [PORTRAIT...]
# "both" (the default) means the bitnesses this machine runs (scripts/wine-env.sh).
# Prints the fastest of three runs of each step. Needs built trees
# (scripts/build.sh) and the test prefix (build/wineprefix).
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"
arches=${1:-both}
[ "$arches" = both ] && arches=$LUMIDOR_ARCHES
shift || true
portraits=("$@")
if [ ${#portraits[@]} = 0 ]; then
  portraits=($root/../shared/fixtures/portraits/frontal-plain-0{1,2,4}-*.jpg
    $root/../shared/fixtures/portraits/hidden-01-santa-hat-beard-glasses.jpg
    $root/../shared/fixtures/portraits/turned-01-three-quarter.jpg)
fi
source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  stop_wine_session
}
trap cleanup EXIT

stats=$work/stats.txt
export LUMIDOR_ENGINE_TEST="stats=Z:${stats//\//\\}"
# Runs one engine command; prints "<ms> <peak KB>" as the engine measured it,
# or "failed" when the step fails (no face found, for one).
measure() {
  rm -f "$stats"
  if "$@" >/dev/null && [ -s "$stats" ]; then tail -n 1 "$stats"; else echo failed; fi
}
# Fastest of three runs of a list of commands (separated by ';;'), their
# times added; peak is the largest of the commands' peaks.
best() {
  local min= peak=0 run total top ms kb cmd
  for run in 1 2 3; do
    total=0 top=0
    cmd=()
    for word in "$@" ';;'; do
      if [ "$word" = ';;' ]; then
        read -r ms kb < <(measure "${cmd[@]}")
        if [ "$ms" = failed ]; then
          echo "failed 0"
          return
        fi
        total=$((total + ms))
        [ "$kb" -gt "$top" ] && top=$kb
        cmd=()
      else
        cmd+=("$word")
      fi
    done
    if [ -z "$min" ] || [ "$total" -lt "$min" ]; then min=$total peak=$top; fi
  done
  echo "$min $peak"
}

for arch in $arches; do
  if [ "$arch" = x86_64 ]; then
    dir=$build/x86_64/engines inference=$dir/vemo64/inference64_5.exe
    imagecore=$dir/imagecore64.exe imc=$dir/imc64.exe
  else
    dir=$build/i686/engines inference=$dir/vemo32/inference_5.exe
    imagecore=$dir/imagecore32.exe imc=$dir/imc.exe
  fi
  for portrait in "${portraits[@]}"; do
    rm -f "$work"/*.jpg "$work"/*.png
    (unset LUMIDOR_ENGINE_TEST
      "$LUMIDOR_WINE" "$imc" -o "$work" --format jpeg --suffix _2000 --height 2000 --quality 95 \
        --verbose 0 "$portrait" >/dev/null)
    src=$(ls "$work"/*_2000.jpg)
    declare -A t=() m=()
    row() { read -r "t[$1]" "m[$1]" < <(best "${@:2}"); }
    row floor "$LUMIDOR_WINE" "$imc" -o "$work" --format jpeg --suffix _floor --quality 92 --overwrite all \
      --verbose 0 "$src"
    row matting "$LUMIDOR_WINE" "$inference" -t human_matting -i "$src" -o "$work/hm.png"
    row crop "$LUMIDOR_WINE" "$inference" -t crop3 -i "$work/hm.png" -o "$work/crop.png" --width 295 \
      --height 413 --cover
    row background "$LUMIDOR_WINE" "$inference" -t add_background -i "$work/crop.png" -o "$work/bg.jpg" \
      -c 638cce -k 30
    row resize "$LUMIDOR_WINE" "$imagecore" convert -resize 295x413^ -gravity Center -extent 295x413 \
      -define jpeg:extent=30KB "$src" "$work/rs.jpg"
    row jout "$LUMIDOR_WINE" "$inference" -t jout --kib 20 -i "$work/rs.jpg" -o "$work/pass.jpg"
    row chain "$LUMIDOR_WINE" "$inference" -t human_matting -i "$src" -o "$work/c_hm.png" ';;' \
      "$LUMIDOR_WINE" "$inference" -t crop3 -i "$work/c_hm.png" -o "$work/c_crop.png" --width 295 \
      --height 413 --cover ';;' \
      "$LUMIDOR_WINE" "$inference" -t add_background -i "$work/c_crop.png" -o "$work/c_bg.jpg" -c 638cce -k 30
    printf '\n%s, %s at 2000 px high (engine time, fastest of 3)\n' "$arch" "$(basename "$portrait")"
    printf '%-12s %8s %8s %10s\n' step ms ratio "peak MB"
    for label in floor matting crop background resize jout chain; do
      printf '%-12s %8s %8s %10s\n' "$label" "${t[$label]}" \
        "$(awk -v a="${t[$label]}" -v b="${t[floor]}" 'BEGIN { if (a ~ /^[0-9]+$/) printf "%.1f", a / (b > 0 ? b : 1); else printf "-" }')" \
        "$(awk -v k="${m[$label]}" 'BEGIN { printf "%.0f", k / 1024 }')"
    done
  done
  # Matting plus crop at 764x1146.
  mid=${portraits[1]:-${portraits[0]}}
  rm -f "$work"/*.jpg "$work"/*.png
  (unset LUMIDOR_ENGINE_TEST
    "$LUMIDOR_WINE" "$imagecore" convert -resize 764x1146^ -gravity Center -extent 764x1146 \
      "$mid" "$work/mid.jpg" >/dev/null)
  row small "$LUMIDOR_WINE" "$inference" -t human_matting -i "$work/mid.jpg" -o "$work/s_hm.png" ';;' \
    "$LUMIDOR_WINE" "$inference" -t crop3 -i "$work/s_hm.png" -o "$work/s_crop.png" --width 295 \
    --height 413 --cover
  printf '%s, %s at 764x1146: matting + crop %s ms, peak %s MB\n' "$arch" \
    "$(basename "$mid")" "${t[small]}" \
    "$(awk -v k="${m[small]}" 'BEGIN { printf "%.0f", k / 1024 }')"
done
