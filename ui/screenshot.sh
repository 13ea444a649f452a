#!/bin/sh
# Draws the window under a virtual X server and saves it as PNGs: as it
# opens, with the preview of the bundled example's turn shown (shapes kept
# upright, then turned with 図形も回転), and the control-point dialog.
# Usage: ui/screenshot.sh [build folder]   (default: build)
# Needs xvfb and a built tree (the window tests draw the pictures).
set -eu
build=${1:-build}
for test in "$build/tests/ui/main_form_test" "$build/tests/ui/preview_widget_test"; do
    if [ ! -x "$test" ]; then
        echo "screenshot.sh: $test is not built; run cmake and make first" >&2
        exit 1
    fi
done
run() {
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        xvfb-run -a -s "-screen 0 1024x768x24" "$@"
}
run "$build/tests/ui/main_form_test" windowShowsEveryCaptionInJapanese
echo "saved $build/helmert-window.png"
run "$build/tests/ui/preview_widget_test" windowWithThePreviewShown
echo "saved $build/helmert-preview.png and $build/helmert-preview-exact.png"
run "$build/tests/ui/main_form_test" controlPointDialogMarksFlaggedAndBadRows
echo "saved $build/helmert-control-points.png"
