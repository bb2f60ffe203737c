#!/usr/bin/env bash
# The fuzz targets as ordinary tests: checks how findings are counted
# (tests/scripts/fuzz_findings_test.sh), builds them (scripts/fuzz-build.sh),
# replays every seed and every kept reproducer (fuzz/corpus, fuzz/regressions)
# under AddressSanitizer and UndefinedBehaviorSanitizer, then fuzzes each
# target for a few seconds. Exits non-zero on the first report; the input that
# caused it is kept in build/fuzz/findings/TARGET.
#   bash scripts/fuzz-replay.sh [--seconds N]
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/fuzz-common.sh"

seconds=4
[ "${1:-}" = --seconds ] && seconds=$2

bash "$root/tests/scripts/fuzz_findings_test.sh"
bash "$root/scripts/fuzz-build.sh" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# replay|fuzz TARGET: the log goes to the scratch folder. The replay runs the
# seeds, then each kept reproducer whole (a folder's inputs would be cut to the
# target's largest input); fuzzing adds to an empty folder, so the kept corpora
# stay as they are.
check() {
  local mode=$1 t=$2 found=$build/fuzz/findings/$2 log=$scratch/$2-$1.log
  mkdir -p "$scratch/$t-$mode" "$found"
  # shellcheck disable=SC2046
  set -- "$build/fuzz/fuzz_$t" $(fuzz_options "$t") -artifact_prefix="$found/" -print_final_stats=1
  if [ "$mode" = fuzz ]; then
    "$@" -max_total_time="$seconds" "$scratch/$t-$mode" "$root/fuzz/corpus/$t" >"$log" 2>&1
    return
  fi
  "$@" -runs=0 "$scratch/$t-$mode" "$root/fuzz/corpus/$t" >"$log" 2>&1
  if [ -d "$root/fuzz/regressions/$t" ]; then
    find "$root/fuzz/regressions/$t" -type f -print0 | xargs -0 -r "$@" >>"$log" 2>&1
  fi
}

report() { # mode target
  local log=$scratch/$2-$1.log
  local execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local inputs=$(find "$root/fuzz/corpus/$2" "$root/fuzz/regressions/$2" -type f 2>/dev/null | wc -l)
  if [ "$1" = replay ]; then
    printf 'fuzz replay  %-16s %5s inputs  ok\n' "$2" "$inputs"
  else
    printf 'fuzz %2ss     %-16s %8s runs  ok\n' "$seconds" "$2" "${execs:-?}"
  fi
}

failed=0
for mode in replay fuzz; do
  pids=()
  for t in "${fuzz_targets[@]}"; do
    check "$mode" "$t" &
    pids+=("$!")
    # At most three at a time.
    if [ ${#pids[@]} -ge 3 ]; then
      wait "${pids[0]}" || true
      pids=("${pids[@]:1}")
    fi
  done
  wait
  for t in "${fuzz_targets[@]}"; do
    log=$scratch/$t-$mode.log
    read -r crashes timeouts ooms leaks < <(count_findings "$log")
    if [ $((crashes + timeouts + ooms + leaks)) -gt 0 ] ||
      grep -qaE 'check failed|runtime error|Test unit written' "$log"; then
      echo "fuzz $mode $t FAILED: $crashes crashes, $timeouts time-outs, $ooms out-of-memory, $leaks leaks"
      grep -aE 'check failed|runtime error|ERROR|SUMMARY|Test unit written' "$log" | head -20
      failed=1
    else
      report "$mode" "$t"
    fi
  done
  [ "$failed" = 0 ] || exit 1
done
echo "fuzz targets: ${#fuzz_targets[@]} replayed and fuzzed under ASan and UBSan, no report"
