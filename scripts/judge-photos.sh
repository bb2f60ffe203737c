#!/usr/bin/env bash
# Makes document photos of the shared portraits through the built engines,
# with the command lines the program sends (import through the converter,
# matting, crop, with cover where the catalogue asks for it, background), and
# judges them (scripts/judge/judge.sh). One size of each shape of the
# catalogue, each in every colour of the catalogue (white, blue, red): 一寸
# (portrait), 美国签证 (square, no cover), 英语四六级CET (small, 144x192),
# 五寸 (large, 1050x1500), with 二寸 on its own colour, and 结婚登记照 (wide,
# two people):
#   - every portrait that shows one frontal face: each photo must pass; on
#     the couple size the crop must refuse it, saying it needs two people;
#   - the portrait cut at the chin: the crop must refuse it, saying so;
#   - the turned head in a tight photo, and the close-up whose head fills
#     four fifths of its height between shoulders that touch its sides: a
#     photo that passes, or a refusal of the crop's own (it cannot frame it);
#   - the couple composite (tests/data/engines/couple.jpg) for 结婚登记照:
#     must pass as a couple;
#   - the other portraits are made and judged for their figures only.
# Prints each photo's figures and "N passed, N failed"; exits 1 on a failure.
# The photos stay in build/judge/ARCH.
#   judge-photos.sh [x86_64|i686]   (default x86_64: the engines of 64-bit Windows)
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"
arch=${1:-x86_64}
portraits=$root/../shared/fixtures/portraits
if [ "$arch" = x86_64 ]; then
  dir=$build/x86_64/standins/engines inference=$dir/vemo64/inference64_5.exe imc=$dir/imc64.exe
else
  dir=$build/i686/standins/engines inference=$dir/vemo32/inference_5.exe imc=$dir/imc.exe
fi
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
started=0
if wineserver -p 2>/dev/null; then started=1; fi
"$LUMIDOR_WINE" cmd /c exit </dev/null >/dev/null 2>&1
trap '[ "$started" = 1 ] && wineserver -k 2>/dev/null || true' EXIT
work=$build/judge/$arch
rm -rf "$work"
mkdir -p "$work"

# name width height cover colour KB of the catalogue's specifications by id.
spec() {
  /usr/bin/python3 - "$root/res/catalog/categories.json" "$1" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1]))["categories"]:
    for s in c["specs"]:
        if s["id"] == int(sys.argv[2]):
            print(s["name"], s["width"], s["height"], int(s["cover_crop"]), s["bgc"], s["filesize"])
PY
}
# The colours of the catalogue.
mapfile -t colours < <(/usr/bin/python3 - "$root/res/catalog/categories.json" <<'PY'
import json, sys
print("\n".join(sorted({s["bgc"] for c in json.load(open(sys.argv[1]))["categories"]
                         for s in c["specs"]})))
PY
)
# 一寸, 美国签证, 英语四六级CET and 五寸 in every colour; 二寸 on its own.
sizes=()
for id in 1001 301 501 1012; do
  read -r name w h cover _ kb < <(spec $id)
  for colour in "${colours[@]}"; do sizes+=("$w $h $cover $colour $kb $name"); done
done
read -r name w h cover colour kb < <(spec 1004)
sizes+=("$w $h $cover $colour $kb $name")
read -r wed_name wed_w wed_h wed_cover _ wed_kb < <(spec 106)
frame="error: the photo cannot be framed at this size: "

# The program's import (the converter's road, EXIF orientation applied) into
# <name>.jpg of the work folder, then matting into <name>_hm.png.
prepare() {
  local src=$1 base=$work/$2
  "$LUMIDOR_WINE" "$imc" -o "$work" --format "jpeg" --suffix "_conv_1" --exif --lossless \
    --overwrite all --verbose 3 "$src" >/dev/null
  mv "$work/$(basename "${src%.*}")_conv_1.jpg" "$base.jpg"
  "$LUMIDOR_WINE" "$inference" -t human_matting --matting_model hivision_modnet -i "$base.jpg" \
    -o "${base}_hm.png" --verbose >/dev/null
}
# Crop and background of one specification; the photo's path, or the crop's
# error line after "refused: ".
finish() {
  local base=$1 w=$2 h=$3 cover=$4 colour=$5 kb=$6 out flag=
  local crop=${base}_crop_${w}_${h}_${cover}.png photo=${base}_bgc_${w}_${h}_${cover}_0_${colour}_${kb}.jpg
  [ "$cover" = 1 ] && flag=--cover
  if ! out=$("$LUMIDOR_WINE" "$inference" -t crop3 -i "${base}_hm.png" -o "$crop" --width "$w" \
    --height "$h" $flag --verbose); then
    echo "refused: $(grep '^error: ' <<<"$out" | tr -d '\r')"
    return
  fi
  "$LUMIDOR_WINE" "$inference" -t add_background -i "$crop" -o "$photo" -c "$colour" -k "$kb" \
    --verbose >/dev/null
  echo "$photo"
}

frontal=(frontal-plain-01-woman-white.jpg frontal-plain-02-man-suit-grey.jpg
  frontal-plain-03-glasses-lowres.png frontal-busy-03-press-wall.jpg frontal-busy-04-outdoor-foliage.png
  exif-orient3-frontal-plain-01.jpg exif-orient6-frontal-plain-01.jpg
  tight-01-man-suit-grey-cropped.jpg)
others=(hidden-01-santa-hat-beard-glasses.jpg multi-01-group-meeting-adobergb.jpg
  turned-03-two-people-looking-down.png)
refused=tight-02-woman-white-cropped.jpg
either=(turned-01-three-quarter.jpg frontal-plain-04-grimace-bw.jpg)
for p in "${frontal[@]}" "${others[@]}" "$refused" "${either[@]}"; do
  prepare "$portraits/$p" "${p%.*}" &
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
done
prepare "$root/tests/data/engines/couple.jpg" couple &
wait

passed=0 failed=0
count() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
# Every photo to make: portrait|width|height|cover|colour|KB|label|what it
# must give (pass: the judge's verdict; refuse: the crop's refusal, with the
# message after the colon; either: a pass or a frame refusal of the crop's;
# info: figures only)|judge group (its colour, or couple-colour).
todo=()
for set in "${sizes[@]}"; do
  read -r w h cover colour kb name <<<"$set"
  row="$w|$h|$cover|$colour|$kb|$name $colour"
  for p in "${frontal[@]}"; do todo+=("$p|$row|pass|$colour"); done
  for p in "${others[@]}"; do todo+=("$p|$row|info|$colour"); done
  todo+=("$refused|$row|refuse:the chin is cut off|$colour")
  for p in "${either[@]}"; do todo+=("$p|$row|either|$colour"); done
done
for colour in "${colours[@]}"; do
  row="$wed_w|$wed_h|$wed_cover|$colour|$wed_kb|$wed_name $colour"
  todo+=("couple.jpg|$row|pass|couple-$colour")
  for p in "${frontal[@]}"; do todo+=("$p|$row|refuse:it needs two people|couple-$colour"); done
done
for i in "${!todo[@]}"; do
  IFS='|' read -r p w h cover colour kb _ <<<"${todo[$i]}"
  finish "$work/${p%.*}" "$w" "$h" "$cover" "$colour" "$kb" >"$work/made_$i.txt" &
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
done
wait
declare -A expect=() label=() groups=()
for i in "${!todo[@]}"; do
  IFS='|' read -r p _ _ _ _ _ tag want group <<<"${todo[$i]}"
  r=$(cat "$work/made_$i.txt")
  if [[ $r == refused:* ]]; then
    echo "$tag: ${p%.*}: $r"
    case $want in
      refuse:*) if [ "$r" = "refused: $frame${want#refuse:}" ]; then count ok; else count fail; fi ;;
      either) if [[ $r == "refused: $frame"* ]]; then count ok; else count fail; fi ;;
      pass) count fail ;;
    esac
  else
    expect[$r]=$want label[$r]=$tag
    groups[$group]+=$r$'\n'
  fi
done

# One judge run per colour: the networks load once.
judge() {
  local photo rest want
  while IFS= read -r line; do
    photo=${line%%: faces*} rest=${line#"$photo: "}
    want=${expect[$photo]}
    echo "${label[$photo]}: $(basename "${photo%%_bgc_*}"): $rest"
    case $want in
      pass | either) if [[ $rest == *": pass" ]]; then count ok; else count fail; fi ;;
      refuse:*) count fail ;;
    esac
  done < <(bash "$root/scripts/judge/judge.sh" "$@" || true)
}
for group in "${!groups[@]}"; do
  mapfile -t photos <<<"${groups[$group]%$'\n'}"
  if [[ $group == couple-* ]]; then
    judge --couple --colour "${group#couple-}" "${photos[@]}"
  else
    judge --colour "$group" "${photos[@]}"
  fi
done

echo "judge: $passed passed, $failed failed"
[ "$failed" = 0 ]
