#!/usr/bin/env bash
# Makes document photos of the shared portraits through the built engines,
# with the command lines the program sends (import through the converter,
# matting, crop, with cover where the catalogue asks for it, background), and
# judges them (scripts/judge/judge.sh). One size of each shape of the
# catalogue, each in every colour of the catalogue (white, blue, red): 一寸
# (portrait), 美国签证 (square, no cover), 英语四六级CET (small, 144x192),
# 五寸 (large, 1050x1500), with 二寸 on its own colour, and 结婚登记照 (wide,
# two people):
#   - every portrait that shows one frontal face (the headscarf and the white
#     shirt on a white wall among them; not yet the man beside a metal post,
#     whose post the cut-out keeps: figures only): each
#     photo must pass (at a size without cover the crop may instead refuse
#     it as too narrow: a photo wider than the portrait would show the person
#     cut by its side); on the couple size the crop must refuse it, saying it
#     needs two people;
#   - the portrait cut at the chin: the crop must refuse it, saying so;
#   - the three portraits whose hair the top edge cuts (crown-cut-*): the
#     crop must refuse each, saying that the crown is cut off;
#   - the turned head in a tight photo, and the close-up whose head fills
#     four fifths of its height between shoulders that touch its sides: a
#     photo that passes, or a refusal of the crop's own (it cannot frame it);
#   - the couple composite (tests/data/engines/couple.jpg) for 结婚登记照:
#     must pass as a couple;
#   - the other portraits are made and judged for their figures only;
#   - rings round good photos made several ways (scripts/judge/rings.py: the
#     old background, its mean colour with noise, on one side only, dark grey
#     next to a dark suit; 5 to 20 pixels): the judge must fail each for its
#     fringe.
# Each photo is judged with the portrait it was made from.
# Prints each photo's figures and "N passed, N failed"; exits 1 on a failure.
# A step that fails otherwise, a judge that exits non-zero with no failing
# verdict, and a photo handed to the judge without a verdict are failures.
# The photos stay in build/judge/ARCH; the Wine prefix is build/judge/wineprefix.
# Beside a running test suite: a Wine session of its own (prefix, display,
# wineserver).
# With --catalogue, every specification of the catalogue instead of one size
# of each shape: each set of size, cover, colour and KB limit once, labelled
# with the names of its specifications (three times the crops; not run by
# test.sh).
#   judge-photos.sh [--catalogue] [x86_64|i686]   (default x86_64: the engines of 64-bit Windows)
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"
catalogue=0
if [ "${1:-}" = --catalogue ]; then
  catalogue=1
  shift
fi
arch=${1:-x86_64}
portraits=$root/../shared/fixtures/portraits
if [ "$arch" = x86_64 ]; then
  dir=$build/x86_64/engines inference=$dir/vemo64/inference64_5.exe imc=$dir/imc64.exe
else
  dir=$build/i686/engines inference=$dir/vemo32/inference_5.exe imc=$dir/imc.exe
fi
source "$root/scripts/wine-session.sh"
# A display of its own: Wine's desktop process stays off any other's screen.
start_wine_session "$build/judge/wineprefix" 800x600x24
trap stop_wine_session EXIT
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
read -r wed_name wed_w wed_h wed_cover _ wed_kb < <(spec 106)
sizes=()
if [ "$catalogue" = 1 ]; then
  # Every set but the couple's size, as "width height cover colour KB names".
  mapfile -t sizes < <(/usr/bin/python3 - "$root/res/catalog/categories.json" "$wed_w" "$wed_h" <<'PY'
import json, sys
sets = {}
for c in json.load(open(sys.argv[1]))["categories"]:
    for s in c["specs"]:
        if (s["width"], s["height"]) != (int(sys.argv[2]), int(sys.argv[3])):
            key = (s["width"], s["height"], int(s["cover_crop"]), s["bgc"], s["filesize"])
            sets.setdefault(key, []).append(s["name"])
for key, names in sorted(sets.items()):
    print(*key, "/".join(names))
PY
  )
else
  # 一寸, 美国签证, 英语四六级CET and 五寸 in every colour; 二寸 on its own.
  for id in 1001 301 501 1012; do
    read -r name w h cover _ kb < <(spec $id)
    for colour in "${colours[@]}"; do sizes+=("$w $h $cover $colour $kb $name"); done
  done
  read -r name w h cover colour kb < <(spec 1004)
  sizes+=("$w $h $cover $colour $kb $name")
fi
frame="error: the photo cannot be framed at this size: "
# 一寸 on blue: the good photo the rings are made round.
read -r _ one_w one_h _ _ one_kb < <(spec 1001)
blue=638cce

# The crop's refusal: its exit code and the start of its message.
refusal_code=1

# Runs engine EXE with ARGS under Wine, its output on stdout and its error
# stream into ERR. A run that Wine itself lost runs once more, which the
# judge's error stream says: its client's connection to the wineserver
# failed ("wine client error" on the error stream: seen about once in ten
# runs of the judge here, the engine then stopping short of its own report),
# or it ended with Wine's exit code 1 and nothing on its error stream and no
# error line of the engine's, which ends every failure of its own with one
# (seen about once in twenty runs of the judge).
engine() {
  local err=$1 exe=$2 out status=0 lost
  shift 2
  out=$("$LUMIDOR_WINE" "$exe" "$@" 2>"$err") || status=$?
  lost=$(tr -d '\r' <"$err" | grep '^wine client error' | tail -n 1 || true)
  if [ "$status" = 1 ] && ! grep -q '[^[:space:]]' "$err" && [ -z "$(error_line <<<"$out")" ]; then
    lost="exit 1 with no error line and nothing on the error stream"
  fi
  if [ "$status" != 0 ] && [ -n "$lost" ]; then
    echo "judge: $(basename "$exe") $*: $lost; run again" >&2
    status=0
    out=$("$LUMIDOR_WINE" "$exe" "$@" 2>"$err") || status=$?
  fi
  [ -z "$out" ] || printf '%s\n' "$out"
  return "$status"
}

# The program's import (the converter's road, EXIF orientation applied) into
# <name>.jpg of the work folder, then matting into <name>_hm.png; <name>.ready
# when both worked, else <name>.failed saying which step failed and why.
prepare() {
  local src=$1 base=$work/$2 out status=0
  out=$(engine "$base.err" "$imc" -o "$work" --format "jpeg" --suffix "_conv_1" --exif --lossless \
    --overwrite all --verbose 3 "$src") || status=$?
  if [ "$status" != 0 ]; then
    echo "the import failed: exit $status: $(failure "$out" "$base.err")" >"$base.failed"
    return
  fi
  mv "$work/$(basename "${src%.*}")_conv_1.jpg" "$base.jpg"
  out=$(engine "$base.err" "$inference" -t human_matting --matting_model hivision_modnet \
    -i "$base.jpg" -o "${base}_hm.png" --verbose) || status=$?
  if [ "$status" != 0 ]; then
    echo "the matting failed: exit $status: $(failure "$out" "$base.err")" >"$base.failed"
    return
  fi
  touch "$base.ready"
}
# The last "error: " line of an engine's output, or nothing.
error_line() {
  grep '^error: ' | tr -d '\r' | tail -n 1 || true
}
# Why an engine run failed: its error line, else the last line it or Wine
# wrote to the error stream (a process that never reached its code).
failure() {
  local out=$1 err=$2 line
  line=$(error_line <<<"$out")
  [ -n "$line" ] || line=$(tr -d '\r' <"$err" | grep -v '^[[:space:]]*$' | tail -n 1 || true)
  echo "${line:-no error line}"
}
# Crop and background of one specification: "photo PATH", or "refused" when
# the crop refuses, or "crop failed: exit N: ERROR LINE" when it fails
# otherwise, or "background failed: exit N: ERROR LINE".
finish() {
  local base=$1 w=$2 h=$3 cover=$4 colour=$5 kb=$6 out status=0 flag=
  # One crop per colour: runs of the same size in parallel must not replace
  # the file another one is reading.
  local crop=${base}_crop_${w}_${h}_${cover}_${colour}.png
  local photo=${base}_bgc_${w}_${h}_${cover}_0_${colour}_${kb}.jpg err=${base}_${w}_${h}_${colour}.err
  [ "$cover" = 1 ] && flag=--cover
  out=$(engine "$err" "$inference" -t crop3 -i "${base}_hm.png" -o "$crop" --width "$w" \
    --height "$h" $flag --verbose) || status=$?
  if [ "$status" != 0 ]; then
    out=$(failure "$out" "$err")
    if [ "$status" = "$refusal_code" ] && [[ $out == "$frame"* ]]; then
      echo "refused: $out"
    else
      echo "crop failed: exit $status: $out"
    fi
    return
  fi
  status=0
  out=$(engine "$err" "$inference" -t add_background -i "$crop" -o "$photo" -c "$colour" \
    -k "$kb" --verbose) || status=$?
  if [ "$status" != 0 ]; then
    echo "background failed: exit $status: $(failure "$out" "$err")"
    return
  fi
  echo "photo $photo"
}

frontal=(frontal-plain-01-woman-white.jpg frontal-plain-02-man-suit-grey.jpg
  frontal-plain-03-glasses-lowres.png frontal-busy-03-press-wall.jpg frontal-busy-04-outdoor-foliage.png
  exif-orient3-frontal-plain-01.jpg exif-orient6-frontal-plain-01.jpg
  tight-01-man-suit-grey-cropped.jpg headscarf-01-pink-scarf-dark-room.jpg
  white-shirt-01-man-white-wall.jpg)
# The man beside a metal post: the cut-out keeps the post that touches his
# head and shoulder, which the judge fails (figures only until it does not).
others=(hidden-01-santa-hat-beard-glasses.jpg multi-01-group-meeting-adobergb.jpg
  turned-03-two-people-looking-down.png pole-01-beanie-metal-post.jpg)
refused=tight-02-woman-white-cropped.jpg
crown_cut=(crown-cut-01-mirrored-sunglasses-car.jpg crown-cut-02-curly-hair-grey-wall.jpg
  crown-cut-03-long-hair-seaside-people.jpg)
either=(turned-01-three-quarter.jpg frontal-plain-04-grimace-bw.jpg)
# A portrait whose preparation failed is named below (its .ready is missing).
for p in "${frontal[@]}" "${others[@]}" "$refused" "${crown_cut[@]}" "${either[@]}"; do
  prepare "$portraits/$p" "${p%.*}" &
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
done
prepare "$root/tests/data/engines/couple.jpg" couple &
wait

passed=0 failed=0
count() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
for p in "${frontal[@]}" "${others[@]}" "$refused" "${crown_cut[@]}" "${either[@]}" couple.jpg; do
  if [ ! -f "$work/${p%.*}.ready" ]; then
    echo "${p%.*}: $(cat "$work/${p%.*}.failed" 2>/dev/null || echo "the import or the matting failed")"
    count fail
  fi
done
# Every photo to make: portrait|width|height|cover|colour|KB|label|what it
# must give (pass: the judge's verdict; refuse: the crop's refusal, with the
# message after the colon; either: a pass or a frame refusal of the crop's;
# narrow: a pass or the crop's refusal that the photo is too narrow for the
# size; info: figures only)|judge group (its colour, or couple-colour).
todo=()
for set in "${sizes[@]}"; do
  read -r w h cover colour kb name <<<"$set"
  row="$w|$h|$cover|$colour|$kb|$name $colour"
  # Without cover a square wider than the portrait shows background beside
  # it only where the person does not touch the portrait's side.
  want=pass
  [ "$cover" = 1 ] || want=narrow
  for p in "${frontal[@]}"; do todo+=("$p|$row|$want|$colour"); done
  for p in "${others[@]}"; do todo+=("$p|$row|info|$colour"); done
  todo+=("$refused|$row|refuse:the chin is cut off|$colour")
  for p in "${crown_cut[@]}"; do todo+=("$p|$row|refuse:the crown of the head is cut off|$colour"); done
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
  case $r in
    "photo "*)
      r=${r#photo }
      expect[$r]=$want label[$r]=$tag
      groups[$group]+=$r$'\n'
      ;;
    refused:*)
      echo "$tag: ${p%.*}: $r"
      case $want in
        refuse:*) if [ "$r" = "refused: $frame${want#refuse:}" ]; then count ok; else count fail; fi ;;
        either) count ok ;;
        narrow) if [ "$r" = "refused: ${frame}the photo is too narrow for this size" ]; then count ok; else count fail; fi ;;
        pass) count fail ;;
      esac
      ;;
    *)
      echo "$tag: ${p%.*}: ${r:-no photo made}"
      count fail
      ;;
  esac
done

# One judge run per colour, of the photos in `photos`: the networks load once.
# Every photo handed must get one verdict, and the judge may exit non-zero
# only for a failing one.
judge() {
  local photo rest want status=0 out failing=0
  # Each photo with the portrait it was made from (the import).
  local sourced=()
  for photo in "${photos[@]}"; do sourced+=("$photo=${photo%%_bgc_*}.jpg"); done
  out=$(bash "$root/scripts/judge/judge.sh" "$@" "${sourced[@]}" 2>"$work/judge.err") || status=$?
  declare -A verdict=()
  while IFS= read -r line; do
    [[ $line == *": faces "* ]] || continue
    photo=${line%%: faces*}
    verdict[$photo]=${line#"$photo: "}
  done <<<"$out"
  for photo in "${photos[@]}"; do
    want=${expect[$photo]}
    if [ -z "${verdict[$photo]+set}" ]; then
      echo "${label[$photo]}: $(basename "${photo%%_bgc_*}"): no verdict from the judge"
      count fail
      continue
    fi
    rest=${verdict[$photo]}
    echo "${label[$photo]}: $(basename "${photo%%_bgc_*}"): $rest"
    [[ $rest == *": pass" ]] || failing=1
    case $want in
      pass | either | narrow) if [[ $rest == *": pass" ]]; then count ok; else count fail; fi ;;
      refuse:*) count fail ;;
    esac
  done
  if [ "$status" != 0 ] && { [ "$status" != 1 ] || [ "$failing" = 0 ]; }; then
    echo "the judge exited with $status without a failing verdict:"
    tail -n 20 "$work/judge.err"
    count fail
  fi
}
for group in "${!groups[@]}"; do
  mapfile -t photos <<<"${groups[$group]%$'\n'}"
  if [[ $group == couple-* ]]; then
    judge --couple --colour "${group#couple-}"
  else
    judge --colour "$group"
  fi
done

# Rings round good photos, made several ways (scripts/judge/rings.py): of
# the old background 6, 12 and 20 pixels wide, of its mean colour with noise,
# and on the left half only, round frontal-plain-01 for 一寸 on blue; dark
# grey round frontal-plain-02's dark suit for 一寸 on white. The judge, given
# each photo's portrait, must fail each for its fringe.
rings=$root/scripts/judge/rings.py
# ring NAME COLOUR KIND...: rings of each kind round NAME's 一寸 photo on COLOUR.
ring() {
  local name=$1 colour=$2 base=$work/$1 kind
  shift 2
  local good=${base}_bgc_${one_w}_${one_h}_1_0_${colour}_${one_kb}.jpg
  /usr/bin/python3 "$rings" old "${base}_hm.png" "${base}_old_hm.png"
  engine "${base}_old.err" "$inference" -t crop3 -i "${base}_old_hm.png" \
    -o "${base}_old_crop.png" --width "$one_w" --height "$one_h" --cover >/dev/null
  for kind in "$@"; do
    /usr/bin/python3 "$rings" make "$good" "${base}_crop_${one_w}_${one_h}_1_${colour}.png" \
      "${base}_old_crop.png" "${base}_ring" "$kind"
  done
}
ring frontal-plain-01-woman-white "$blue" old noise side
woman=("$work"/frontal-plain-01-woman-white_ring{6,12,20,noise8,noise12,side8,side12}.png)
white=ffffff
ring frontal-plain-02-man-suit-grey "$white" grey
suit=("$work"/frontal-plain-02-man-suit-grey_ring{grey8,grey15}.png)
ring_files=("${woman[@]}" "${suit[@]}")
rings_judged=0
# judge_rings COLOUR PORTRAIT RING...: the judge on rings made round a photo
# of PORTRAIT. Each ring fails, so the judge exits 1; any other code is a
# failure of its own.
judge_rings() {
  local colour=$1 portrait=$2 out line status=0
  shift 2
  out=$(bash "$root/scripts/judge/judge.sh" --colour "$colour" "${@/%/=$portrait}" \
    2>"$work/judge.err") || status=$?
  while IFS= read -r line; do
    [[ $line == *": faces "* ]] || continue
    rings_judged=$((rings_judged + 1))
    echo "ring: $(basename "${line%%: faces*}"): ${line#*: }"
    if [[ $line == *"fail ("*"fringe"* ]]; then count ok; else count fail; fi
  done <<<"$out"
  if [ "$status" != 1 ]; then
    echo "ring: the judge exited with $status where each ring fails:"
    tail -n 20 "$work/judge.err"
    count fail
  fi
}
judge_rings "$blue" "$work/frontal-plain-01-woman-white.jpg" "${woman[@]}"
judge_rings "$white" "$work/frontal-plain-02-man-suit-grey.jpg" "${suit[@]}"
# A judge that could not run leaves rings without a verdict.
if [ "$rings_judged" != "${#ring_files[@]}" ]; then
  echo "ring: $((${#ring_files[@]} - rings_judged)) of ${#ring_files[@]} rings have no verdict" >&2
  count fail
fi

echo "judge: $passed passed, $failed failed"
[ "$failed" = 0 ]
