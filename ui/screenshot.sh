#!/bin/sh
# Draws the window under a virtual X server and saves it as a PNG.
# Usage: ui/screenshot.sh [build folder]   (default: build)
# Needs xvfb and a built tree (the window test draws the picture).
set -eu
build=${1:-build}
test=$build/tests/ui/main_form_test
if [ ! -x "$test" ]; then
    echo "screenshot.sh: $test is not built; run cmake and make first" >&2
    exit 1
fi
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1024x768x24" "$test" windowShowsEveryCaptionInJapanese
echo "saved $build/helmert-window.png"
