#!/usr/bin/env bash
# How the fuzz scripts count findings (count_findings of
# scripts/fuzz-common.sh), on logs made of the lines libFuzzer and the
# sanitizers print: each row is a log and the counts it must give (crashes,
# time-outs, out-of-memory, leaks). Run by scripts/fuzz-replay.sh first.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/fuzz-common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

abort='/work/fuzz/targets/ini.cpp:120: check failed: loaded == model.ok
==1201== ERROR: libFuzzer: deadly signal
SUMMARY: libFuzzer: deadly signal
artifact_prefix='"'"'x/'"'"'; Test unit written to x/crash-6dcd4ce23d88e2ee9568ba546c007c63d9131c1b'
asan='==1202==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000075
SUMMARY: AddressSanitizer: heap-buffer-overflow t.cpp:11:52 in LLVMFuzzerTestOneInput'
ubsan='t.cpp:12:47: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type '"'"'int'"'"'
SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior t.cpp:12:47 in
==1203== ERROR: libFuzzer: deadly signal
SUMMARY: libFuzzer: deadly signal'
timeout='==1204== ERROR: libFuzzer: timeout after 3 seconds
SUMMARY: libFuzzer: timeout'
oom='==1205== ERROR: libFuzzer: out-of-memory (malloc(3221225472))
SUMMARY: libFuzzer: out-of-memory'
rss='==1206== ERROR: libFuzzer: out-of-memory (used: 2600Mb; exceeds: 2560Mb)'
leak='==1207==ERROR: LeakSanitizer: detected memory leaks
SUMMARY: AddressSanitizer: 10 byte(s) leaked in 1 allocation(s).'
clean='#2	INITED cov: 120 ft: 617 corp: 144/2Kb exec/s: 0 rss: 31Mb
stat::number_of_executed_units: 1179687'

# name | log | crashes timeouts ooms leaks
rows=(
  "nothing found|$clean|0 0 0 0"
  "failed check|$abort|1 0 0 0"
  "sanitizer report|$asan|1 0 0 0"
  "undefined behaviour, then the signal|$ubsan|1 0 0 0"
  "time-out|$timeout|0 1 0 0"
  "allocation over the limit|$oom|0 0 1 0"
  "memory over the limit|$rss|0 0 1 0"
  "leak|$leak|0 0 0 1"
  "one of each, in rounds|$clean
$abort
$timeout
$clean
$oom
$leak
$asan|2 1 1 1"
)
passed=0 failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r name log want <<<"${row//$'\n'/$'\x1f'}"
  printf '%s\n' "${log//$'\x1f'/$'\n'}" >"$scratch/log"
  got=$(count_findings "$scratch/log")
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s: counted %s, expected %s\n' "$name" "$got" "$want"
  fi
done
echo "fuzz findings count: $passed passed, $failed failed"
[ "$failed" = 0 ]
