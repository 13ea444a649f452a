#!/bin/sh
# Installs what helmert needs on Debian 12 and builds it into build/.
# Run as root (or with sudo available). Safe to run again.
set -eu
cd "$(dirname "$0")"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages="build-essential cmake pkg-config git libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n libgl-dev \
  fonts-ipafont-gothic xvfb xauth gdal-bin locales gettext dpkg-dev file \
  desktop-file-utils appstream man-db libeigen3-dev proj-bin parallel"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
fi

# The tests run mifrotate under a Japanese and a German locale.
generate=""
for locale in ja_JP de_DE; do
  if ! locale -a | grep -qx "$locale.utf8"; then
    $sudo sed -i "s/^# *\($locale.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    generate=1
  fi
done
[ -z "$generate" ] || $sudo locale-gen

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
