#!/bin/sh
# Builds Qt 6 (Core, Gui, Widgets, the Windows platform and style plugins, the
# offscreen platform for tests) for 64-bit Windows with MinGW from Debian's own
# source package qt6-base, of the version of the host tools installed
# (qt6-base-dev-tools), into a prefix that build.sh picks up:
#   packaging/windows/build_qt.sh [PREFIX]    (default ../shared/qt6-mingw)
# About an hour on two processors; run it once and keep the prefix. Run as root
# on Debian 12 after ./setup.sh. Fetches nothing but the source package, with
# apt's own source command and a private apt configuration (the system's
# sources stay as they are).
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
prefix=${1:-$(dirname "$root")/shared/qt6-mingw}
work=${HELMERT_QT_WORK:-$root/build-qt}

for package in g++-mingw-w64-x86-64-posix qt6-base-dev-tools ninja-build dpkg-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$package"
done
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)

# The source package, through a private apt configuration with deb-src lines.
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/apt/sources.list"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" >"$work/apt/$(basename "$list")"
done
cat /etc/apt/sources.list.d/*.list 2>/dev/null | sed -n 's/^deb /deb-src /p' >>"$work/apt/sources.list"
apt_private="-o Dir::Etc::SourceList=$work/apt/sources.list -o Dir::Etc::SourceParts=$work/apt
  -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache"
# shellcheck disable=SC2086
apt-get $apt_private update
if [ ! -d "$work/src/qtbase" ]; then
  # shellcheck disable=SC2086
  (cd "$work/src" && apt-get $apt_private source --download-only "qt6-base=$version")
  tarball=$(ls "$work"/src/qt6-base_*.orig.tar.xz | head -n 1)
  mkdir -p "$work/src/qtbase"
  tar -xf "$tarball" -C "$work/src/qtbase" --strip-components=1
fi

# Tablets need wintab.h, which the Debian tarball leaves out; without OpenGL
# the dynamic GL loader must go too.
cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/packaging/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
  -DFEATURE_dynamicgl=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_doubleconversion=OFF
cmake --build "$work/build" --parallel "$(nproc)"
cmake --install "$work/build"
# Qt's Japanese texts of the installed host package, for the window's dialogs.
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_ja.qm "$prefix/translations/"
echo "build_qt.sh: Qt for MinGW in $prefix"
