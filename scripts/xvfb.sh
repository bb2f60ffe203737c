# Sourced. start_xvfb WxHxD: a virtual display on a free number (Xvfb chooses
# it and writes it), exported as DISPLAY; display_pid is its process. It is
# started from a subshell: not a job of the sourcing shell, so that the
# shell's own `wait` and `jobs` do not count it.
start_xvfb() {
  local file number
  file=$(mktemp)
  (Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$file" >/dev/null 2>&1 & echo "$!" >"$file.pid")
  display_pid=$(cat "$file.pid")
  rm -f "$file.pid"
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  number=$(head -n 1 "$file")
  rm -f "$file"
  [ -n "$number" ] || { echo "lumidor: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
}
