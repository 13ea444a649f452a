#!/bin/sh
# Builds helmert for 64-bit Windows on Debian 12 and writes into build-windows/:
# mifrotate.exe, helmert-windows-x86_64.zip and helmert-setup-x86_64.exe.
# Run as root from anywhere in the repository after ./setup.sh; installs the
# cross compiler, wine and NSIS when they are missing. The window (helmert.exe)
# is built too when a Qt for MinGW is present: in $HELMERT_QT_MINGW, or in
# ../shared/qt6-mingw beside the repository (packaging/windows/build_qt.sh
# makes one); otherwise this says that it skipped it.
# Then: ctest --test-dir build-windows runs the tests under wine, and
# packaging/windows/test_delivery.sh tries the zip and the installer.
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
out=$root/build-windows

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages="g++-mingw-w64-x86-64-posix wine64 wine nsis"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
fi

qt=${HELMERT_QT_MINGW:-$(dirname "$root")/shared/qt6-mingw}
gui="-DHELMERT_BUILD_GUI=OFF"
if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "build.sh: the window too, with the Qt for MinGW in $qt"
  gui="-DHELMERT_BUILD_GUI=ON -DCMAKE_PREFIX_PATH=$qt -DQT_HOST_PATH=/usr
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake"
else
  echo "build.sh: skipped the window's Windows build: no Qt for MinGW in $qt (packaging/windows/build_qt.sh makes one)"
fi

launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=packaging/windows/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release $gui $launcher
cmake --build "$out" -j"$(nproc)"

# wine's prefix for the tests, made once before tests run in parallel.
WINEPREFIX=$out/wine WINEDEBUG=-all wineboot --init >/dev/null 2>&1 || true
WINEPREFIX=$out/wine wineserver -w || true

# The installed layout, stripped: the folder the zip holds and the installer
# installs.
stage=$out/stage/helmert
rm -rf "$out/stage"
cmake --install "$out" --prefix "$stage" --strip >/dev/null
cp "$stage/mifrotate.exe" "$out/mifrotate.exe"

zip=$out/helmert-windows-x86_64.zip
rm -f "$zip"
(cd "$out/stage" && cmake -E tar cf "$zip" --format=zip helmert)

# The installer's lists of what it installs and removes.
version=$(sed -n 's/^project(helmert VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
(
  cd "$stage"
  find . -mindepth 1 -type d | sed 's|^\./||' | sort | while read -r folder; do
    win=$(printf '%s' "$folder" | tr / '\\')
    printf 'SetOutPath "$INSTDIR\\%s"\n' "$win"
    find "$folder" -maxdepth 1 -type f | sort | while read -r file; do
      printf 'File "/oname=$INSTDIR\\%s" "%s\\%s"\n' "$(printf '%s' "$file" | tr / '\\')" "$stage" "$(printf '%s' "$file" | tr / '\\')"
    done
  done
  printf 'SetOutPath "$INSTDIR"\n'
  find . -maxdepth 1 -type f | sed 's|^\./||' | sort | while read -r file; do
    printf 'File "%s\\%s"\n' "$stage" "$file"
  done
) >"$out/stage/files.nsh"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | sort | while read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(printf '%s' "$file" | tr / '\\')"
  done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r folder; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(printf '%s' "$folder" | tr / '\\')"
  done
) >"$out/stage/unfiles.nsh"
window=""
[ -f "$stage/helmert.exe" ] && window="-DWITH_WINDOW"
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$out/stage" -DOUTFILE="$out/helmert-setup-x86_64.exe" \
         -DVERSION="$version" $window packaging/windows/installer.nsi

ls -l "$out/mifrotate.exe" "$zip" "$out/helmert-setup-x86_64.exe"
