#!/usr/bin/env bash
# scripts/build-deps.sh stops on a compile error in a library, prints the
# compiler's message and keeps nothing of that library; a library that
# builds is kept. Each row plants an error in one source file of zlib (the
# library compiled by the script itself, file by file in parallel) in a
# cache of its own whose sources are small stand-ins; libjpeg-turbo, the next
# library, has an empty source folder there, so that the script stops after
# zlib. Run by scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The source folder build-deps.sh unpacks a package into, from its pinned version.
source_dir() {
  local ver
  ver=$(sed -n "s/^  \[$1\]=//p" "$root/scripts/build-deps.sh")
  echo "${1}_${ver#*:}"
}

rows=(
  'adler32.c|adler32.c:'
  'contrib/minizip/zip.c|zip.c:'
  '|'
)
failed=0
for row in "${rows[@]}"; do
  planted=${row%|*} want=${row#*|}
  cache=$scratch/cache
  rm -rf "$cache"
  src=$cache/src/$(source_dir zlib)
  mkdir -p "$src/contrib/minizip" "$cache/src/$(source_dir libjpeg-turbo)"
  touch "$cache/src/$(source_dir libjpeg-turbo)/.unpacked" "$src/.unpacked"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil contrib/minizip/{ioapi,unzip,zip,mztools,iowin32}; do
    echo "int stand_in_${f##*/}(void) { return 1; }" >"$src/$f.c"
  done
  touch "$src"/{zlib,zconf}.h "$src/contrib/minizip"/{ioapi,unzip,zip,iowin32,mztools,crypt}.h
  [ -z "$planted" ] || echo "int planted(void) { return missing_name; }" >>"$src/$planted"
  status=0
  LUMIDOR_DEPS_CACHE=$cache bash "$root/scripts/build-deps.sh" x86_64 "$scratch/deps.cmake" \
    >"$scratch/out" 2>&1 || status=$?
  kept=$(find "$cache/x86_64" -path '*/zlib_*/.done' | wc -l)
  libs=$(find "$cache/x86_64" -name 'lib*.a' | wc -l)
  if [ -n "$planted" ]; then
    if [ "$status" = 0 ] || [ "$kept" != 0 ] || [ "$libs" != 0 ] ||
      ! grep -q "building zlib .* failed" "$scratch/out" ||
      ! grep -q "$want.*error: .*missing_name" "$scratch/out"; then
      echo "build-deps: FAILED with an error planted in $planted (exit $status, $kept zlib kept, $libs libraries):"
      cat "$scratch/out"
      failed=1
    fi
  elif [ "$kept" != 1 ] || [ "$libs" != 2 ] || grep -q "building zlib .* failed" "$scratch/out"; then
    echo "build-deps: FAILED: zlib without an error was not kept ($kept zlib kept, $libs libraries):"
    cat "$scratch/out"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "build-deps: a compile error stops the build with its message and keeps nothing (${#rows[@]} rows)"
exit "$failed"
