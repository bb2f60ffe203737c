# Sourced by test.sh (and by hand, to run one suite: see the README): the test
# environment of a build tree. Decides the bitnesses (scripts/wine-env.sh),
# and starts the tree's Wine prefix with a virtual X display on a free number
# and one persistent wineserver (scripts/wine-session.sh), stopped when the
# sourcing shell exits. Expects root and build to be set, or takes them from
# the working folder.
root=${root:-$(pwd)}
build=${build:-${LUMIDOR_BUILD_DIR:-$root/build}}
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix" 3200x1800x24
trap stop_wine_session EXIT
