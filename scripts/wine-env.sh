# Sourced by test.sh and run.sh: checks Wine and decides, once per run, which
# bitnesses this machine can run. Sets and exports
#   LUMIDOR_WINE       the Wine loader to start programs with
#   LUMIDOR_WINE64     the loader for a program known to be 64-bit: where both
#                      bitnesses run, Debian's "wine" wrapper starts the 32-bit
#                      loader, which starts the 64-bit program as a child of
#                      its own (a process between the caller and the program)
#   LUMIDOR_ARCHES     the build trees whose programs run here ("x86_64 i686" or "x86_64")
#   LUMIDOR_NO_32BIT   1 where no 32-bit x86 code runs (tests that need it skip)
# Some machines run 64-bit user code only: the kernel refuses i386 programs,
# so Wine's 32-bit loader cannot start, and Debian's "wine" wrapper picks that
# loader even for 64-bit programs. There only wine64 runs, and only the x86_64
# tree's programs. LUMIDOR_64BIT_ONLY=1 takes that road on any machine.
# LUMIDOR_WINE_DIR names Wine's loader folder (tests/scripts fake it).

wine_fail() {
  echo "lumidor: $*" >&2
  exit 1
}

wine_dir=${LUMIDOR_WINE_DIR:-/usr/lib/wine}
[ -x "$wine_dir/wine64" ] ||
  wine_fail "Wine's 64-bit loader $wine_dir/wine64 is missing: install wine64 (bash scripts/setup-debian.sh)"
command -v wineserver >/dev/null ||
  wine_fail "wineserver is missing: install wine (bash scripts/setup-debian.sh)"
command -v Xvfb >/dev/null || wine_fail "Xvfb is missing: install xvfb (bash scripts/setup-debian.sh)"

if [ "${LUMIDOR_64BIT_ONLY:-0}" != 0 ]; then
  runs32=0
  why="LUMIDOR_64BIT_ONLY is set"
elif [ ! -x "$wine_dir/wine" ]; then
  runs32=0
  why="Wine's 32-bit side (wine32:i386) is not installed"
elif probe=$("$wine_dir/wine" --version 2>&1); then
  runs32=1
else
  # Inside the condition, so that callers' `set -e` does not end them here.
  runs32=0
  why="the kernel refuses 32-bit programs: ${probe%%$'\n'*}"
fi

export LUMIDOR_WINE64=$wine_dir/wine64
if [ "$runs32" = 1 ]; then
  export LUMIDOR_WINE=/usr/bin/wine LUMIDOR_ARCHES="x86_64 i686" LUMIDOR_NO_32BIT=0
  echo "lumidor: this machine runs 32-bit and 64-bit code: both builds run (i686 and x86_64)"
else
  export LUMIDOR_WINE=$wine_dir/wine64 LUMIDOR_ARCHES="x86_64" LUMIDOR_NO_32BIT=1
  export WINELOADER=$wine_dir/wine64
  echo "lumidor: this machine runs 64-bit code only ($why): only the x86_64 build runs"
fi
