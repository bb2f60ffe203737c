# Sourced by every script right after `set -euo pipefail`: a script that stops
# on a failing command says which command, where (the file and line of the
# command, inside a function too), and its exit code. The trap runs only where
# the failure stops the shell (errexit on): not inside a command substitution,
# whose failure is named by the command that holds it. A subshell that stops
# (`( ... )`, a function in a pipeline, a background job) says so itself, and
# the command that ran it, when that fails too, once more.
set -E
trap 'lumidor_status=$?; [[ $- != *e* ]] || echo "lumidor: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" failed (exit $lumidor_status)" >&2' ERR
