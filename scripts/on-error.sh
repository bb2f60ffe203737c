# Sourced by every script right after `set -euo pipefail`: a script that stops
# on a failing command says which command, where, and its exit code.
trap 'lumidor_status=$?; echo "lumidor: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" failed (exit $lumidor_status)" >&2' ERR
