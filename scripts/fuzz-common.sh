# Shared by the fuzz scripts (sourced): the targets, their dictionaries and
# input limits, the environment every run gets, and how a log's findings are
# counted.
fuzz_targets=(catalog command_line exif header_line image_decode image_size ini jpeg_end model stream
  telemetry_reply telemetry_row zip_name zip_unpack)

# libFuzzer arguments of one target: its dictionary, its largest input and its
# time-out (image_decode: a decode of 2 megapixels at most over a second is a finding).
fuzz_options() {
  local dict="" max_len=4096 timeout=25
  case $1 in
    command_line) dict=$1 max_len=33000 ;;  # the longest Windows command line, and some
    catalog | header_line | ini | telemetry_reply | telemetry_row) dict=$1 ;;
    exif) dict=jpeg max_len=8192 ;;
    jpeg_end) dict=jpeg max_len=16384 ;;
    image_decode) dict=jpeg max_len=65536 timeout=1 ;;
    model) max_len=16384 ;;
    zip_name | zip_unpack) dict=zip ;;
  esac
  [ -n "$dict" ] && printf -- '-dict=%s ' "$root/fuzz/dict/$dict.dict"
  printf -- '-max_len=%s -timeout=%s -rss_limit_mb=2560' "$max_len" "$timeout"
}

# Scratch files of the targets live in memory when the machine has /dev/shm.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Findings in a libFuzzer log, by kind: "crashes timeouts ooms leaks". Each
# finding prints one "==PID== ERROR:" line (libFuzzer's own, with a blank) or
# "==PID==ERROR:" line (the sanitizers'): a failed check or an
# UndefinedBehaviorSanitizer report ends as libFuzzer's "deadly signal".
count_findings() { # LOG
  local errors
  errors=$(grep -aE '^==[0-9]+== ?ERROR: ' "$1" || true)
  local timeouts ooms leaks all
  timeouts=$(grep -c 'ERROR: libFuzzer: timeout' <<<"$errors" || true)
  ooms=$(grep -c 'ERROR: libFuzzer: out-of-memory' <<<"$errors" || true)
  leaks=$(grep -c 'ERROR: LeakSanitizer' <<<"$errors" || true)
  all=$(grep -c . <<<"$errors" || true)
  echo "$((all - timeouts - ooms - leaks)) $timeouts $ooms $leaks"
}
