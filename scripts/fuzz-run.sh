#!/usr/bin/env bash
# Fuzzes every target (or the ones named) for a time or a number of runs and
# prints, per target: executions, speed, coverage (edges and features), corpus
# size and findings by kind (crashes, time-outs, out-of-memory, leaks). A
# benchmark, not a test: the working corpora grow in build/fuzz/work, the
# inputs behind findings land in build/fuzz/findings/TARGET. libFuzzer stops at
# a finding; within --time it starts again on the grown corpus, so one finding
# does not end a campaign.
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
  local t=$1 work=$build/fuzz/work/$1 found=$build/fuzz/findings/$1 log=$build/fuzz/logs/$1.log
  mkdir -p "$work" "$found"
  local extra=()
  [ -d "$root/fuzz/regressions/$t" ] && extra+=("$root/fuzz/regressions/$t")
  : >"$log"
  local start=$SECONDS round=$build/fuzz/logs/$t.round
  while :; do
    local left=$((start + seconds - SECONDS))
    [ "$left" -gt 0 ] || break
    # shellcheck disable=SC2046
    if "$build/fuzz/fuzz_$t" $(fuzz_options "$t") -max_total_time="$left" -runs="$runs" \
      -print_final_stats=1 -artifact_prefix="$found/" \
      "$work" "$root/fuzz/corpus/$t" "${extra[@]}" >"$round" 2>&1; then
      cat "$round" >>"$log"
      break
    fi
    cat "$round" >>"$log"
    # Only a finding starts a new round; a run that cannot start ends here.
    read -r crashes timeouts ooms leaks < <(count_findings "$round")
    [ $((crashes + timeouts + ooms + leaks)) -gt 0 ] && [ "$runs" = -1 ] || break
  done
  rm -f "$round"
  echo "$((SECONDS - start))" >"$build/fuzz/logs/$t.seconds"
}

if [ "$fuzz" = 1 ]; then
  bash "$root/scripts/fuzz-build.sh" >/dev/null
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$t" &
  done
  wait
fi

printf '%-16s %12s %9s %8s %9s %7s %8s %9s %5s %6s\n' target executions exec/s edges features \
  corpus crashes timeouts ooms leaks
for t in "${targets[@]}"; do
  log=$build/fuzz/logs/$t.log
  [ -f "$log" ] || continue
  # Every round prints its own final statistics.
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{s += $1} END {print s}')
  last=$(grep -aE '(DONE|pulse|NEW|REDUCE|INITED) +cov:' "$log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  # A run still going: its last status line.
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  elapsed=$(cat "$build/fuzz/logs/$t.seconds" 2>/dev/null || echo 0)
  speed=?
  [ -n "$execs" ] && [ "$elapsed" -gt 0 ] && speed=$((execs / elapsed))
  read -r crashes timeouts ooms leaks < <(count_findings "$log")
  printf '%-16s %12s %9s %8s %9s %7s %8s %9s %5s %6s\n' "$t" "${execs:-?}" "$speed" \
    "${edges:-?}" "${features:-?}" "${corpus:-?}" "$crashes" "$timeouts" "$ooms" "$leaks"
done
