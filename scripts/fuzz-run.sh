#!/usr/bin/env bash
# Fuzzes every target (or the ones named) for a time or a number of runs and
# prints, per target: executions, speed, coverage (edges and features), corpus
# size and findings. A benchmark, not a test: the working corpora grow in
# build/fuzz/work, crash inputs land in build/fuzz/findings/TARGET.
#   bash scripts/fuzz-run.sh [--time SECONDS] [--runs N] [--jobs J] [TARGET...]
# --report prints the table of the last runs without fuzzing.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/fuzz-common.sh"

seconds=60 runs=-1 jobs=3 fuzz=1
while [ $# -gt 0 ]; do
  case $1 in
    --report) fuzz=0; shift ;;
    --time) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${fuzz_targets[@]}")

mkdir -p "$build/fuzz/logs"

run_one() {
  local t=$1 work=$build/fuzz/work/$1 found=$build/fuzz/findings/$1
  mkdir -p "$work" "$found"
  local extra=()
  [ -d "$root/fuzz/regressions/$t" ] && extra+=("$root/fuzz/regressions/$t")
  # shellcheck disable=SC2046
  "$build/fuzz/fuzz_$t" $(fuzz_options "$t") -max_total_time="$seconds" -runs="$runs" \
    -print_final_stats=1 -artifact_prefix="$found/" \
    "$work" "$root/fuzz/corpus/$t" "${extra[@]}" >"$build/fuzz/logs/$t.log" 2>&1 || true
}

if [ "$fuzz" = 1 ]; then
  bash "$root/scripts/fuzz-build.sh" >/dev/null
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$t" &
  done
  wait
fi

printf '%-16s %12s %9s %8s %9s %7s %s\n' target executions exec/s edges features corpus findings
for t in "${targets[@]}"; do
  log=$build/fuzz/logs/$t.log
  [ -f "$log" ] || continue
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '(DONE|pulse|NEW|REDUCE|INITED) +cov:' "$log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  # A run still going: its last status line.
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  findings=$(grep -cE '^==[0-9]+==ERROR|check failed|runtime error|deadly signal' "$log" || true)
  printf '%-16s %12s %9s %8s %9s %7s %s\n' "$t" "${execs:-?}" "${speed:-?}" "${edges:-?}" \
    "${features:-?}" "${corpus:-?}" "$findings"
done
