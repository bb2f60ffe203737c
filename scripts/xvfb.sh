# Sourced. start_xvfb WxHxD: a virtual display on a free number (Xvfb chooses
# it and writes it), exported as DISPLAY; display_pid is its process.
start_xvfb() {
  local file number
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  display_pid=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  number=$(head -n 1 "$file")
  rm -f "$file"
  [ -n "$number" ] || { echo "lumidor: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
}
