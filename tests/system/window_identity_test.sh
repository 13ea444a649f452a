#!/bin/sh
# The window as a desktop sees it on X11: its class is the desktop entry's
# StartupWMClass whatever the executable is called, so that the desktop
# matches the window with its menu entry, and it carries the program's icon.
# Runs helmert on a virtual X server.
#
# Usage: window_identity_test.sh HELMERT DESKTOP_FILE
# Needs xvfb-run, xwininfo and xprop; skips (status 77) otherwise.
set -eu
helmert=$1
desktop=$2

skip() {
    echo "skipped: $1"
    exit 77
}
for tool in xvfb-run xwininfo xprop; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Under another name, in a folder of its own (its settings file goes beside it).
cp "$helmert" "$work/renamed-helmert"
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$class" ] || { echo "no StartupWMClass in $desktop"; exit 1; }

cat >"$work/probe.sh" <<'PROBE'
cd "$1"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 ./renamed-helmert >helmert.log 2>&1 &
pid=$!
window=
for _ in $(seq 1 100); do
    window=$(xwininfo -root -tree 2>/dev/null | grep '"ヘルマート変換"' | awk '{print $1}' | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window appeared"
    cat helmert.log
else
    xprop -id "$window" WM_CLASS _NET_WM_ICON | head -n 3
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
PROBE

properties=$(xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/probe.sh" "$work" 2>&1)
echo "$properties"
echo "$properties" | grep -q "^WM_CLASS(STRING) = \"[^\"]*\", \"$class\"\$" || {
    echo "the window's class is not $class"
    exit 1
}
echo "$properties" | grep -q '^_NET_WM_ICON(CARDINAL) = .*Icon (16 x 16)' || {
    echo "the window carries no icon"
    exit 1
}
echo "window class $class and icon: ok"
