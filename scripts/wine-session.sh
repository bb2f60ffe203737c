# Sourced (root set, scripts/wine-env.sh sourced): how every test and script
# brings Wine up.
#   start_wine_session PREFIX [WxHxD]
# exports WINEPREFIX with Wine's quiet settings, makes the prefix once
# (scripts/wine-prefix.sh), starts a virtual display of that size when one is
# asked for (scripts/xvfb.sh, DISPLAY exported), one persistent wineserver for
# the prefix unless one runs, and Wine's services and desktop process apart
# from the caller's output. stop_wine_session, for the caller's exit trap,
# stops what it started.
#
# A desktop process first started by a program whose output a reader waits for
# (CTest, a pipe) would hold that output open; it also ends a second after the
# desktop's last other user, and the next program starts it again with its own
# output. So an idle process holds the desktop for the session's life: it reads
# a FIFO that never ends and is stopped with the wineserver.
start_wine_session() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
  wine_session_display=
  if [ -n "${2:-}" ]; then
    source "$root/scripts/xvfb.sh"
    start_xvfb "$2"
    wine_session_display=$display_pid
  fi
  wine_session_server=0
  if wineserver -p 2>/dev/null; then wine_session_server=1; fi
  local hold hold_in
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
  if ! grep -q ready "$hold/out" 2>/dev/null; then
    rm -rf "$hold"
    echo "lumidor: Wine did not start a program in $WINEPREFIX" >&2
    exit 1
  fi
  rm -rf "$hold"
}

stop_wine_session() {
  if [ "${wine_session_server:-0}" = 1 ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "${wine_session_display:-}" ]; then kill "$wine_session_display" 2>/dev/null || true; fi
}
