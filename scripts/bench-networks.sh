#!/usr/bin/env bash
# Times the engines' networks and the matting engine, in paired rounds:
#   - selfie (256x256) and blazeface (128x128) as the engines run them
#     (tests/engine_executables/network_bench.cpp, one thread): the x86_64 engine with
#     the kernels the processor allows and pinned to SSE2, and the i686
#     engine itself where 32-bit code runs (said when it cannot), against the
#     same model files run by the npm @tensorflow/tfjs with its WebAssembly
#     backend (SIMD, one thread: XNNPACK), fetched as the judge fetches it
#     (scripts/judge/judge.sh); each side runs WARMUP untimed runs first, then
#     each round takes the median of RUNS runs, and the first run; the input
#     is the second shared portrait, and every side's outputs must be
#     tfjs's (the person's mask covers part of the photo, not none or all);
#   - the matting engine's whole run as a process (start to exit, under Wine)
#     on the second shared portrait cut to 764x1146 and to 2000x2323, and the
#     same engine of an earlier build beside it when BEFORE names its
#     inference64_5.exe.
#   [BEFORE=EXE] bench-networks.sh [ROUNDS [RUNS [WARMUP]]]   ROUNDS 9, RUNS 20, WARMUP 25
# Prints min / median / max over the rounds; exits 1 when an output differs.
# Needs the trees built (scripts/build.sh) and npm.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
cache=${LUMIDOR_DEPS_CACHE:-/var/cache/lumidor-deps}
rounds=${1:-9}
runs=${2:-20}
warmup=${3:-25}
source "$root/scripts/wine-env.sh" >/dev/null
engines=$build/x86_64/engines
bench=$build/x86_64/tests/engine_executables/network_bench.exe
bench32=$build/i686/tests/engine_executables/network_bench.exe
if [ "$LUMIDOR_NO_32BIT" != 0 ]; then
  echo "bench-networks: the i686 engine is not timed: this machine runs 64-bit code only"
  bench32=
elif [ ! -f "$bench32" ]; then
  echo "bench-networks: the i686 engine is not timed: $bench32 is not built"
  bench32=
fi
inference=$engines/vemo64/inference64_5.exe
before=${BEFORE:-}
python=/usr/bin/python3  # Debian's, with python3-pil

source "$root/scripts/judge/tfjs.sh"  # the judge's tfjs
exec 9>&-

source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  stop_wine_session
}
trap cleanup EXIT

portrait=$root/../shared/fixtures/portraits/frontal-plain-02-man-suit-grey.jpg
# The networks' inputs as the engines make them: the photo fitted to the
# network's square, 0..1 for the person's mask, -1..1 for the face boxes.
mkdir -p "$work/in" "$work/out-ours" "$work/out-sse2" "$work/out-i686" "$work/out-tfjs"
"$python" - "$portrait" "$work" <<'EOF'
import sys
from array import array
from PIL import Image, ImageOps
photo = Image.open(sys.argv[1]).convert("RGB")
for w, h in ((764, 1146), (2000, 2323)):
    ImageOps.fit(photo, (w, h), Image.LANCZOS).save(f"{sys.argv[2]}/photo-{w}x{h}.jpg", quality=92)
for name, side, scale, offset in (("selfie", 256, 1 / 255, 0), ("blazeface", 128, 1 / 127.5, -1)):
    pixels = ImageOps.fit(photo, (side, side), Image.LANCZOS).tobytes()
    with open(f"{sys.argv[2]}/in/{name}.f32", "wb") as out:
        array("f", (p * scale + offset for p in pixels)).tofile(out)
EOF

winpath() { echo "Z:${1//\//\\}"; }
models=$(winpath "$engines/vemo64/models")
models32=$(winpath "$build/i686/engines/vemo32/models")
# Wall time of one command in milliseconds.
wall() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

echo "bench-networks: $rounds rounds of $runs warm runs, $(nproc) cores," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
# io WHO: the photo as input, and on the first round the outputs kept.
io() {
  echo --input "$(winpath "$work/in")"
  [ "$round" != 1 ] || echo --output "$(winpath "$work/out-$1")"
}
for round in $(seq "$rounds"); do
  # shellcheck disable=SC2046
  "$LUMIDOR_WINE64" "$bench" "$models" "$runs" --warmup "$warmup" $(io ours) |
    sed "s/^/$round ours /" >>"$work/nets.txt"
  # shellcheck disable=SC2046
  "$LUMIDOR_WINE64" "$bench" "$models" "$runs" --warmup "$warmup" --sse2 $(io sse2) |
    sed "s/^/$round sse2 /" >>"$work/nets.txt"
  if [ -n "$bench32" ]; then
    # shellcheck disable=SC2046
    "$LUMIDOR_WINE" "$bench32" "$models32" "$runs" --warmup "$warmup" $(io i686) |
      sed "s/^/$round i686 /" >>"$work/nets.txt"
  fi
  NODE_PATH=$tfjs/node_modules node "$root/scripts/bench/networks-tfjs.js" \
    "$engines/vemo64/models" "$runs" "$warmup" "$work/in" "$work/out-tfjs" 2>/dev/null |
    sed "s/^/$round tfjs /" >>"$work/nets.txt"
  for size in 764x1146 2000x2323; do
    photo=$work/photo-$size.jpg
    echo "$round after $size $(wall "$LUMIDOR_WINE64" "$inference" -t human_matting -i "$photo" \
      -o "$work/after.png")" >>"$work/matting.txt"
    if [ -n "$before" ]; then
      echo "$round before $size $(wall "$LUMIDOR_WINE64" "$before" -t human_matting -i "$photo" \
        -o "$work/before.png")" >>"$work/matting.txt"
    fi
  done
done

# Exits 1, saying why, when an output is wrong.
"$python" - "$work/nets.txt" "$work/matting.txt" "$work" "$warmup" <<'EOF' || exit 1
import os
import statistics
import sys
from array import array
from collections import defaultdict

def mmm(values, unit=""):
    return "%7.2f %7.2f %7.2f%s" % (min(values), statistics.median(values), max(values), unit)

warm = defaultdict(dict)  # (network, who) -> round -> median warm ms
first = defaultdict(list)
for line in open(sys.argv[1]):
    rnd, who, net, *times = line.split()
    times = [float(t) for t in times]
    warm[(net, who)][rnd] = statistics.median(times[1:])
    first[(net, who)].append(times[0])
engines = [(who, label) for who, label in (("ours", "x86_64 (AVX2 if any)"),
                                           ("sse2", "x86_64 pinned to SSE2"),
                                           ("i686", "i686 engine"))
           if any(w == who for _, w in warm)]
print(f"\nnetworks, one thread, after {sys.argv[4]} warm-up runs on each side: ms per run "
      "(median of each round), min / median / max")
print("%-10s %-22s %-23s %-23s %s" % ("network", "engine", "ours", "tfjs-wasm SIMD", "ratio"))
for net in ("selfie", "blazeface"):
    tfjs = warm[(net, "tfjs")]
    for who, label in engines:
        ours = warm[(net, who)]
        paired = [ours[r] / tfjs[r] for r in ours if r in tfjs]
        print("%-10s %-22s %s %s %s" % (net, label, mmm(list(ours.values())),
                                        mmm(list(tfjs.values())), mmm(paired, "x")))
print("\nfirst run in a process, ms, min / median / max")
for net in ("selfie", "blazeface"):
    print("%-10s %s   tfjs %s" % (net, "   ".join(f"{who} {mmm(first[(net, who)])}"
                                                  for who, _ in engines),
                                  mmm(first[(net, "tfjs")])))

# The outputs on the photo: each engine's against tfjs's.
def outputs(who, net):
    values = array("f")
    with open(os.path.join(sys.argv[3], f"out-{who}", f"{net}.f32"), "rb") as file:
        values.frombytes(file.read())
    return values

wrong = []
print("\noutputs on the photo against tfjs's: largest difference")
reference = {net: outputs("tfjs", net) for net in ("selfie", "blazeface")}
mask = reference["selfie"]
person = sum(1 for v in mask if v > 0.5) / len(mask)
print(f"  tfjs's person mask covers {person:.0%} of the photo")
if not 0.05 < person < 0.95:
    wrong.append(f"tfjs's person mask covers {person:.0%} of the photo")
for who, label in engines:
    diffs = []
    for net in ("selfie", "blazeface"):
        ours = outputs(who, net)
        if len(ours) != len(reference[net]):
            wrong.append(f"{label} {net}: {len(ours)} outputs, tfjs {len(reference[net])}")
            continue
        scale = max(1.0, max(abs(v) for v in reference[net]))
        diff = max(abs(a - b) for a, b in zip(ours, reference[net]))
        diffs.append(f"{net} {diff:.2e}")
        if diff > 1e-3 * scale:
            wrong.append(f"{label} {net}: differs from tfjs by {diff:.2e}")
    print(f"  {label:<22} " + ", ".join(diffs))
runs = defaultdict(list)
for line in open(sys.argv[2]):
    rnd, who, size, ms = line.split()
    runs[(size, who)].append(float(ms))
print("\nmatting engine, whole process under Wine, ms, min / median / max")
for size in ("764x1146", "2000x2323"):
    for who in ("before", "after"):
        if runs[(size, who)]:
            print("%-10s %-7s %s" % (size, who, mmm(runs[(size, who)])))
if wrong:
    sys.exit("bench-networks: wrong outputs: " + "; ".join(wrong))
EOF
