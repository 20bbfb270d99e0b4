#!/bin/sh
# Builds Velmaris on a fresh Debian 12 machine and starts it.
set -eu
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
exec build/Velmaris "$@"
