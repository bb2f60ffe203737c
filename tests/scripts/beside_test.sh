#!/usr/bin/env bash
# The steps test.sh runs beside the suites (scripts/beside.sh): a run that
# stops early ends each step still running with everything it started, and
# the step's own exit trap runs (the judge stops its wineserver there); a step
# that ran to its end is reported with its output and its failure counted.
# Run by scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "beside: FAILED: $*"
  failed=1
}

# A step that starts a child and waits, in a script that then stops on a
# failing command with the step still running.
step='trap "touch \"$1/trap-ran\"" EXIT
sleep 600 &
echo "$$ $!" >"$1/pids.tmp"
mv "$1/pids.tmp" "$1/pids"
wait'
# shellcheck disable=SC2016
bash -c 'set -euo pipefail
  root=$1 build=$2 step=$3
  failed=()
  source "$root/scripts/beside.sh"
  trap end_beside EXIT
  beside "long step" bash -c "$step" _ "$build"
  for _ in $(seq 300); do [ -f "$build/pids" ] && break; sleep 0.1; done
  false' _ "$root" "$scratch" "$step" >"$scratch/out" 2>&1
if [ ! -f "$scratch/pids" ]; then
  fail "the step did not start"
  cat "$scratch/out"
else
  read -r step_pid child_pid <"$scratch/pids"
  for pid in "$step_pid" "$child_pid"; do
    if kill -0 "$pid" 2>/dev/null; then
      fail "process $pid of the step still runs after the script stopped"
      kill "$pid" 2>/dev/null
    fi
  done
  [ -f "$scratch/trap-ran" ] || fail "the step's exit trap did not run"
  grep -qxF 'lumidor: stopped "long step", still running' "$scratch/out" ||
    fail "no line naming the stopped step: $(cat "$scratch/out")"
fi

# Steps that end on their own: each one's output, and the failing one named.
# shellcheck disable=SC2016
got=$(bash -c 'set -euo pipefail
  root=$1 build=$2
  failed=()
  source "$root/scripts/beside.sh"
  trap end_beside EXIT
  beside good bash -c "echo fine"
  beside bad bash -c "echo broken; exit 3"
  finish_beside good bad
  echo "failed: ${failed[*]}"' _ "$root" "$scratch/ends" 2>&1)
want=$'== good\nfine\n== bad\nbroken\nfailed: bad'
[ "$got" = "$want" ] || fail "steps that end on their own gave:
$got"

[ "$failed" = 0 ] && echo "beside: a stopped run ends its steps and what they started; ended steps reported"
exit "$failed"
