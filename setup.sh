#!/bin/sh
# Installs what helmert needs on Debian 12 and builds it into build/.
# Run as root (or with sudo available). Safe to run again.
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config git libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n libgl-dev \
  fonts-ipafont-gothic xvfb xauth gdal-bin locales"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
