#!/usr/bin/env bash
# Times the engines' networks and the matting engine, in paired rounds:
#   - selfie (256x256) and blazeface (128x128) as the x86_64 engines run them
#     (tests/engine_executables/network_bench.cpp, one thread), with the kernels the
#     processor allows and pinned to SSE2 (the kernels of 32-bit machines
#     without AVX2), against the same model files run by the npm
#     @tensorflow/tfjs with its WebAssembly backend (SIMD, one thread:
#     XNNPACK), fetched as the judge fetches it (scripts/judge/judge.sh);
#     each round takes the median of RUNS warm runs, and the first run;
#   - the matting engine's whole run as a process (start to exit, under Wine)
#     on the second shared portrait cut to 764x1146 and to 2000x2323, and the
#     same engine of an earlier build beside it when BEFORE names its
#     inference64_5.exe.
#   [BEFORE=EXE] bench-networks.sh [ROUNDS [RUNS]]   ROUNDS 9, RUNS 20
# Prints min / median / max over the rounds. Needs the x86_64 tree built
# (scripts/build.sh) and npm.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
cache=${LUMIDOR_DEPS_CACHE:-/var/cache/lumidor-deps}
rounds=${1:-9}
runs=${2:-20}
source "$root/scripts/wine-env.sh" >/dev/null
engines=$build/x86_64/engines
bench=$build/x86_64/tests/engine_executables/network_bench.exe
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
"$python" - "$portrait" "$work" <<'EOF'
import sys
from PIL import Image, ImageOps
photo = Image.open(sys.argv[1]).convert("RGB")
for w, h in ((764, 1146), (2000, 2323)):
    ImageOps.fit(photo, (w, h), Image.LANCZOS).save(f"{sys.argv[2]}/photo-{w}x{h}.jpg", quality=92)
EOF

models="Z:${engines//\//\\}\\vemo64\\models"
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
for round in $(seq "$rounds"); do
  "$LUMIDOR_WINE64" "$bench" "$models" "$runs" | sed "s/^/$round ours /" >>"$work/nets.txt"
  "$LUMIDOR_WINE64" "$bench" "$models" "$runs" --sse2 | sed "s/^/$round sse2 /" >>"$work/nets.txt"
  NODE_PATH=$tfjs/node_modules node "$root/scripts/bench/networks-tfjs.js" \
    "$engines/vemo64/models" "$runs" 2>/dev/null | sed "s/^/$round tfjs /" >>"$work/nets.txt"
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

"$python" - "$work/nets.txt" "$work/matting.txt" <<'EOF'
import statistics
import sys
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
print("\nnetworks, one thread: ms per warm run (median of each round), min / median / max")
print("%-10s %-22s %-23s %-23s %s" % ("network", "path", "ours", "tfjs-wasm SIMD", "ratio"))
for net in ("selfie", "blazeface"):
    tfjs = warm[(net, "tfjs")]
    for who, label in (("ours", "x86_64 (AVX2 if any)"), ("sse2", "SSE2 (the i686 kernels)")):
        ours = warm[(net, who)]
        paired = [ours[r] / tfjs[r] for r in ours if r in tfjs]
        print("%-10s %-22s %s %s %s" % (net, label, mmm(list(ours.values())),
                                        mmm(list(tfjs.values())), mmm(paired, "x")))
print("\nfirst run in a process, ms, min / median / max")
for net in ("selfie", "blazeface"):
    print("%-10s ours %s   sse2 %s   tfjs %s" % (net, mmm(first[(net, "ours")]),
                                                mmm(first[(net, "sse2")]),
                                                mmm(first[(net, "tfjs")])))
runs = defaultdict(list)
for line in open(sys.argv[2]):
    rnd, who, size, ms = line.split()
    runs[(size, who)].append(float(ms))
print("\nmatting engine, whole process under Wine, ms, min / median / max")
for size in ("764x1146", "2000x2323"):
    for who in ("before", "after"):
        if runs[(size, who)]:
            print("%-10s %-7s %s" % (size, who, mmm(runs[(size, who)])))
EOF
