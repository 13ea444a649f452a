#!/bin/sh
# Checks that every catalogue translates every message of mifrotate's
# sources as they stand (not only those of po/mifrotate.pot), none fuzzy.
# Usage: po/check_catalogues.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
mkdir -p "$work"
cd "$source_dir/cli"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=ngettext:1,2 \
  -o "$work/sources.pot" core_messages.cpp help_text.cpp helmert_report.cpp map_plan.cpp mifrotate.cpp progress_line.cpp run_log.cpp summary.cpp svg_preview.cpp
status=0
for language in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
  msgcmp "$source_dir/po/$language.po" "$work/sources.pot" || status=1
done
exit $status
