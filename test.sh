#!/bin/sh
# Builds Velmaris and runs the whole test suite: Qt offscreen, the x11 tests
# under Xvfb with a window manager.
set -eu
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
exec scripts/ctest-x11.sh build "$@"
