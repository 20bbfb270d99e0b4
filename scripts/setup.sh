#!/bin/sh
# Installs what a fresh Debian 12 machine lacks to build, test and run Velmaris.
# Quick when everything is present: it only asks dpkg.
set -eu

PACKAGES="g++ cmake ninja-build pkg-config qt6-base-dev libxcb1-dev libxcb-keysyms1-dev \
libxcb-res0-dev libcurl4-openssl-dev fonts-liberation2 fonts-dejavu-core libgtest-dev \
libgmock-dev libcpp-httplib-dev libbenchmark-dev xvfb xauth openbox x11-utils procps"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
