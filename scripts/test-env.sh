# Sourced by test.sh (and by hand, to run one suite: see the README): the test
# environment of a build tree. Decides the bitnesses (scripts/wine-env.sh),
# makes the tree's Wine prefix, starts a virtual X display on a free number and
# one persistent wineserver, and stops both when the sourcing shell exits.
# Expects root and build to be set, or takes them from the working folder.
root=${root:-$(pwd)}
build=${build:-${LUMIDOR_BUILD_DIR:-$root/build}}
source "$root/scripts/wine-env.sh"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"

# Windows need an X display: Xvfb picks a free number itself and writes it.
source "$root/scripts/xvfb.sh"
start_xvfb 3200x1800x24
wineserver -p 2>/dev/null || true  # one may already be running for this prefix
cleanup_test_env() {
  wineserver -k 2>/dev/null || true
  kill "$display_pid" 2>/dev/null || true
}
trap cleanup_test_env EXIT
# Start Wine's own services and desktop process now, detached from CTest's
# output pipes: one first started by a test would hold that test's pipe open
# and CTest would wait for it. The desktop process ends a second after the
# desktop's last other user, and the next test to touch the desktop starts it
# again, with its own pipe, for as long as the screen tests keep the desktop.
# So an idle process holds the desktop for the environment's life: it reads a
# FIFO that never ends and is stopped with the wineserver.
hold=$(mktemp -d)
mkfifo "$hold/in"
exec {hold_in}<>"$hold/in"
# Started from a subshell: not a job of the sourcing shell, which may `wait`.
("$LUMIDOR_WINE" cmd /c "echo ready & set /p _=" <&"$hold_in" >"$hold/out" 2>/dev/null {hold_in}<&- &)
exec {hold_in}<&-
for _ in $(seq 1200); do
  grep -q ready "$hold/out" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$hold/out" 2>/dev/null ||
  { echo "lumidor: Wine did not start a program in $WINEPREFIX" >&2; exit 1; }
rm -rf "$hold"
