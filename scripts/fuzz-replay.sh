#!/usr/bin/env bash
# The fuzz targets as ordinary tests: checks how findings are counted
# (tests/scripts/fuzz_findings_test.sh), builds them (scripts/fuzz-build.sh),
# replays every seed and every kept reproducer (fuzz/corpus, fuzz/regressions)
# under AddressSanitizer and UndefinedBehaviorSanitizer, then fuzzes each
# target for a few seconds. Exits non-zero on the first report, and when a
# target does not build, does not start, exits non-zero or runs no input (with
# the fuzz build's output, or the end of the target's log); the input that
# caused a report is kept in build/fuzz/findings/TARGET.
#   bash scripts/fuzz-replay.sh [--seconds N]
set -euo pipefail
source "$(dirname "$0")/on-error.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMIDOR_BUILD_DIR:-$root/build}
source "$root/scripts/fuzz-common.sh"

seconds=4
[ "${1:-}" = --seconds ] && seconds=$2

bash "$root/tests/scripts/fuzz_findings_test.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! bash "$root/scripts/fuzz-build.sh" >"$scratch/build.log" 2>&1; then
  echo "fuzz build FAILED:"
  tail -n 60 "$scratch/build.log"
  exit 1
fi
missing=()
for t in "${fuzz_targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz build FAILED: no fuzz_${missing[*]}"
  tail -n 60 "$scratch/build.log"
  exit 1
fi

# replay|fuzz TARGET: the log goes to the scratch folder, the exit code to
# TARGET-MODE.status beside it. The replay runs the seeds, then each kept
# reproducer whole (a folder's inputs would be cut to the target's largest
# input); fuzzing adds to an empty folder, so the kept corpora stay as they are.
check() {
  local mode=$1 t=$2 found=$build/fuzz/findings/$2 log=$scratch/$2-$1.log status=0
  mkdir -p "$scratch/$t-$mode" "$found"
  # shellcheck disable=SC2046
  set -- "$build/fuzz/fuzz_$t" $(fuzz_options "$t") -artifact_prefix="$found/" -print_final_stats=1
  if [ "$mode" = fuzz ]; then
    "$@" -max_total_time="$seconds" "$scratch/$t-$mode" "$root/fuzz/corpus/$t" >"$log" 2>&1 ||
      status=$?
  else
    "$@" -runs=0 "$scratch/$t-$mode" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    if [ "$status" = 0 ] && [ -d "$root/fuzz/regressions/$t" ]; then
      find "$root/fuzz/regressions/$t" -type f -print0 | xargs -0 -r "$@" >>"$log" 2>&1 ||
        status=$?
    fi
  fi
  echo "$status" >"$scratch/$t-$mode.status"
}

# What a clean log of mode TARGET ran: "ok" with the inputs replayed or the
# runs made, or what is wrong with it (the target exited non-zero, or ran no
# input, or skipped a kept reproducer).
verdict() { # mode target
  local log=$scratch/$2-$1.log status execs kept ran
  status=$(cat "$scratch/$2-$1.status" 2>/dev/null || echo none)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -1)
  if [ "$status" != 0 ]; then
    echo "exit code $status"
  elif [ "${execs:-0}" = 0 ]; then
    echo "ran no input"
  elif [ "$1" = fuzz ]; then
    printf '%8s runs  ok\n' "$execs"
  else
    kept=$(find "$root/fuzz/regressions/$2" -type f 2>/dev/null | wc -l)
    ran=$(grep -ac '^Executed ' "$log" || true)
    if [ "$ran" != "$kept" ]; then
      echo "ran $ran of $kept kept reproducers"
    else
      printf '%5s inputs  ok\n' "$(find "$root/fuzz/corpus/$2" -type f | wc -l)"
    fi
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
    v=$(verdict "$mode" "$t")
    if [ $((crashes + timeouts + ooms + leaks)) -gt 0 ] ||
      grep -qaE 'check failed|runtime error|Test unit written' "$log"; then
      echo "fuzz $mode $t FAILED: $crashes crashes, $timeouts time-outs, $ooms out-of-memory, $leaks leaks"
      grep -aE 'check failed|runtime error|ERROR|SUMMARY|Test unit written' "$log" | head -20
      failed=1
    elif [[ $v != *ok ]]; then
      echo "fuzz $mode $t FAILED: $v"
      tail -n 10 "$log"
      failed=1
    elif [ "$mode" = replay ]; then
      printf 'fuzz replay  %-16s %s\n' "$t" "$v"
    else
      printf 'fuzz %2ss     %-16s %s\n' "$seconds" "$t" "$v"
    fi
  done
  [ "$failed" = 0 ] || exit 1
done
echo "fuzz targets: ${#fuzz_targets[@]} replayed and fuzzed under ASan and UBSan, no report"
