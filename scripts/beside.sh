# Sourced by test.sh (build set): steps that run beside the suites.
#   beside NAME COMMAND...   runs COMMAND in the background, at a lower
#                            priority than the suites (whose waits are timed),
#                            its output kept in $build/beside/NAME.log
#   finish_beside NAME...    prints each one's output under "== NAME" and adds
#                            the name of each that failed to `failed`
#   end_beside               ends the steps still running, with all they
#                            started; on the caller's exit, so that a script
#                            that stops early leaves none of them behind
# Each step runs in a session of its own, so that one signal reaches all its
# processes; a step's own exit trap still runs (bash runs it on SIGTERM), so
# that what it started outside its session (a wineserver) is stopped too.
side=$build/beside
rm -rf "$side"
mkdir -p "$side"
declare -A beside_pid=()
beside() {
  local name=$1
  shift
  setsid -w nice -n 10 "$@" >"$side/$name.log" 2>&1 &
  beside_pid[$name]=$!
}
finish_beside() {
  local name status
  for name in "$@"; do
    status=0
    wait "${beside_pid[$name]}" || status=$?
    unset "beside_pid[$name]"
    echo "== $name"
    cat "$side/$name.log"
    [ "$status" = 0 ] || failed+=("$name")
  done
}
end_beside() {
  local name pid
  for name in "${!beside_pid[@]}"; do
    pid=${beside_pid[$name]}
    unset "beside_pid[$name]"
    kill -TERM -- "-$pid" 2>/dev/null || continue
    echo "lumidor: stopped \"$name\", still running" >&2
    wait "$pid" 2>/dev/null || true
  done
}
