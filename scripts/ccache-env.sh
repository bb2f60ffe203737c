# Sourced by the build scripts (root set): compiler results are cached outside
# the clone, in LUMIDOR_CCACHE_DIR (default /var/cache/lumidor-ccache), shared
# by every clone.
export CCACHE_DIR=${LUMIDOR_CCACHE_DIR:-/var/cache/lumidor-ccache} CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Precompiled headers are cached too (CMake includes them with -include).
export CCACHE_SLOPPINESS=pch_defines,time_macros
