#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root). Idempotent.
set -euo pipefail
source "$(dirname "$0")/on-error.sh"

packages=(
  cmake ninja-build dpkg-dev nasm ccache
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64
  googletest
  libboost-dev nlohmann-json3-dev libcxxopts-dev
  wine wine64 wine32:i386 xvfb xauth xdotool fonts-wqy-microhei
  python3 nginx-light librsvg2-bin nodejs
  python3-skimage python3-scipy python3-numpy python3-pil
  # The native fuzz build (scripts/fuzz-build.sh): clang with libFuzzer and the
  # sanitizers; the libraries come from build-deps.sh, as for the program.
  clang-14 libclang-rt-14-dev
)

have_all() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
}

needs_src=0
grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null ||
  grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null || needs_src=1

if have_all && [ "$needs_src" = 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

# Source packages feed the dependency build: add deb-src next to every deb entry.
if [ "$needs_src" = 1 ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/lumidor-src.list
  fi
fi

apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
