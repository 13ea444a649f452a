#!/bin/sh
# Builds the Debian package from build/, installs it with apt as a user would,
# checks the programs and files from their installed paths, and removes the
# package again. Run as root on Debian 12 after the tests.
set -eu
cd "$(dirname "$0")/.."

rm -f build/helmert_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/helmert_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

build_only='-dev( |$)|^ *(gcc|g\+\+|clang|cmake|xvfb|gdal-bin)( |$)'
check "lintian finds nothing to fix" sh -c "lintian --pedantic --info --fail-on error,warning,info,pedantic '$deb' 2>&1 | grep -v '^running with root' | (! grep .)"
check "the package needs no development or test package" \
  sh -c "dpkg-deb -f '$deb' Depends | tr ',' '\n' | (! grep -E -- '$build_only')"

examples=/usr/share/doc/helmert/examples
check "mifrotate --version names the licence" sh -c '/usr/bin/mifrotate --version | grep -q "MIT License"'
check "mifrotate speaks Japanese in a Japanese locale" \
  sh -c 'env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 /usr/bin/mifrotate --help | grep -q "使い方"'
check "mifrotate converts the installed example" \
  /usr/bin/mifrotate -x 35000 -y -12000 --azimuth 1:30 "$examples/town" "$work/town_cli"
check "the example's attributes are copied" cmp "$examples/town.MID" "$work/town_cli.MID"

# helmert -M without a display, its settings (Shift-JIS section and key
# names) in the configuration folder of a fresh XDG_CONFIG_HOME.
mkdir -p "$work/config/helmert"
{
  printf '[\225\317\212\267\221\117]\r\n\203\164\203\100\203\103\203\213\226\274=%s\r\n' "$examples/town"
  printf '[\225\317\212\267\214\343]\r\n\203\164\203\100\203\103\203\213\226\274=%s\r\n' "$work/town_window"
  printf '[\222\206\220\123\215\300\225\127\222\154]\r\n\202\167=35000\r\n\202\170=-12000\r\n'
  printf '[\225\373\210\312\212\160]\r\n\223\170=1\r\n\225\252=30\r\n\225\142=0\r\n'
} >"$work/config/helmert/helmert.ini"
cp "$work/config/helmert/helmert.ini" "$work/settings.before"
check "helmert -M converts without a display" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" /usr/bin/helmert -M
check "helmert -M writes what mifrotate writes" cmp "$work/town_cli.MIF" "$work/town_window.MIF"
check "helmert -M leaves its settings unchanged" cmp "$work/settings.before" "$work/config/helmert/helmert.ini"
check "no settings file among the installed programs" test ! -e /usr/bin/helmert.ini

check "desktop-file-validate" desktop-file-validate /usr/share/applications/io.github.helmert.Helmert.desktop
check "appstreamcli validate" appstreamcli validate --no-net /usr/share/metainfo/io.github.helmert.Helmert.metainfo.xml
for page in /usr/share/man/man1/mifrotate.1.gz /usr/share/man/man1/helmert.1.gz \
            /usr/share/man/ja/man1/mifrotate.1.gz /usr/share/man/ja/man1/helmert.1.gz; do
  check "$page is installed" test -f "$page"
  check "man -l $page" sh -c "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$page' 2>&1 >/dev/null | (! grep .)"
done
check "the icon is in the hicolor theme" test -f /usr/share/icons/hicolor/scalable/apps/io.github.helmert.Helmert.svg
check "the menu entry opens a map it is given" grep -qx 'Exec=helmert %f' /usr/share/applications/io.github.helmert.Helmert.desktop
check "Qt's Japanese texts come from Qt's package alone" sh -c "! dpkg -L helmert | grep -q 'qtbase_ja.qm'"

# The desktop's view of file types: a map is a MapInfo map by its name and by
# its first line; FrameMaker's MIF documents keep their own type.
content_type() { gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/.*content-type: //p'; }
cp "$examples/town.MIF" "$work/地図.MIF"
printf 'Version 300\nCharset "WindowsJapanese"\n' >"$work/map-without-extension"
printf '<MIFFile 7.00>\n' >"$work/framemaker.mif"
check "a .MIF map is a MapInfo map" test "$(content_type "$work/地図.MIF")" = application/x-mapinfo-mif
check "a map without extension is one by its first line" \
  test "$(content_type "$work/map-without-extension")" = application/x-mapinfo-mif
check "a FrameMaker .mif stays a FrameMaker document" test "$(content_type "$work/framemaker.mif")" = application/x-mif

DEBIAN_FRONTEND=noninteractive apt-get remove -y helmert
check "the package is removed" test ! -e /usr/bin/mifrotate
exit "$fail"
