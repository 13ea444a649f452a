#!/bin/sh
# Tries what build.sh delivers as a user would, under wine: the zip unpacked
# into a Japanese folder converts the example map byte for byte as the Linux
# build does; the installer installs silently into Program Files and puts its
# folder on the user's PATH, the installed program converts, and the
# uninstaller takes everything away again. Run after build.sh, with a Linux
# mifrotate for the reference output:
#   packaging/windows/test_delivery.sh [LINUX_MIFROTATE]   (default build/cli/mifrotate)
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
linux=$(realpath "${1:-build/cli/mifrotate}")
out=$root/build-windows
export WINEPREFIX="$out/wine-delivery" WINEDEBUG=-all LANG=ja_JP.UTF-8
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine64

work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work" "$WINEPREFIX"' EXIT
fail=0
check() {
  name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    sed 's/^/     /' "$work/check.log"
    fail=1
  fi
}
wineboot --init >/dev/null 2>&1 || true
wineserver -w

"$linux" -x 35000 -y -12000 --azimuth 1:30 examples/town "$work/linux" >/dev/null 2>&1

# A generated map of many objects, turned by an odd angle about an odd centre.
awk 'BEGIN {
  srand(1218); printf "Version 300\r\nCoordSys NonEarth Units \"m\" Bounds (-1e8, -1e8) (1e8, 1e8)\r\nColumns 1\r\n  id Integer\r\nData\r\n"
  for (i = 0; i < 20000; i++) {
    n = 2 + int(rand() * 6); printf "Pline %d\r\n", n
    for (k = 0; k < n; k++) printf "%.3f %.3f\r\n", (rand() - 0.5) * 2e7, (rand() - 0.5) * 2e7
    printf "Point %.4f %.2f\r\n", (rand() - 0.5) * 1e6, (rand() - 0.5) * 1e6
  }
}' >"$work/generated.MIF"
: >"$work/generated.MID"
"$linux" -x 12345.678 -y -98765.4321 --azimuth -123:45:6.789 "$work/generated" "$work/generated_linux" >/dev/null 2>&1

mkdir -p "$work/測量"
check "the zip unpacks" sh -c "cd '$work/測量' && cmake -E tar xf '$out/helmert-windows-x86_64.zip'"
for file in mifrotate.exe README.txt LICENSE.txt examples/town.MIF examples/town.MID locale/ja/LC_MESSAGES/mifrotate.mo; do
  check "the zip holds $file" test -f "$work/測量/helmert/$file"
done
cp examples/town.MIF "$work/測量/地図.MIF"
cp examples/town.MID "$work/測量/地図.MID"
check "mifrotate.exe converts a map with a Japanese name in a Japanese folder" \
  sh -c "cd '$work/測量' && $wine helmert/mifrotate.exe -x 35000 -y -12000 --azimuth 1:30 地図 回転後"
check "the Windows output is the Linux output, byte for byte" cmp "$work/linux.MIF" "$work/測量/回転後.MIF"
check "the attributes are copied" cmp examples/town.MID "$work/測量/回転後.MID"
check "a generated map too" sh -c "cd '$work' && $wine 測量/helmert/mifrotate.exe -x 12345.678 -y -98765.4321 \
  --azimuth -123:45:6.789 generated generated_windows 2>/dev/null && cmp generated_linux.MIF generated_windows.MIF"
check "mifrotate.exe speaks Japanese on a Japanese Windows" \
  sh -c "$wine '$work/測量/helmert/mifrotate.exe' --help | grep -q '使い方'"

# The installer, silently; the installed program from the user's PATH.
check "the installer installs silently" $wine "$out/helmert-setup-x86_64.exe" /S
wineserver -w
installed=$WINEPREFIX/drive_c/Program\ Files/helmert
check "the programs are in Program Files" test -f "$installed/mifrotate.exe"
check "the folder is on the user's PATH" \
  sh -c "$wine reg query 'HKCU\\Environment' /v Path | grep -qi 'Program Files\\\\helmert'"
check "the installed mifrotate.exe converts" \
  sh -c "cd '$work' && $wine '$installed/mifrotate.exe' -x 35000 -y -12000 --azimuth 1:30 測量/地図 installed"
check "its output is the Linux output" cmp "$work/linux.MIF" "$work/installed.MIF"
check "the uninstaller removes it silently" $wine "$installed/uninstall.exe" /S
wineserver -w
# The uninstaller copies itself away and finishes in the background.
sleep 3
check "nothing is left in Program Files" test ! -e "$installed"
check "it is gone from Apps and Features" \
  sh -c "! $wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\helmert' >/dev/null 2>&1"
check "the folder is off the PATH" \
  sh -c "! $wine reg query 'HKCU\\Environment' /v Path 2>/dev/null | grep -qi 'Program Files\\\\helmert'"
exit "$fail"
