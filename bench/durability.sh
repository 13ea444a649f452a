#!/bin/sh
# What putting the outputs on the disk costs: mifrotate as it is against
# mifrotate under eatmydata, which turns fsync and fdatasync into nothing, on
# the same files in the same run, alternately (hyperfine). Both write new
# outputs over the previous ones after a sync, so the disk starts each run
# with nothing of the last one to write.
#
# Usage: bench/durability.sh MIFROTATE GENERATE_MAP WORK_FOLDER
set -eu
mifrotate=$1
generate=$2
work=$3
for tool in hyperfine eatmydata; do
    command -v "$tool" >/dev/null || { echo "durability.sh needs $tool (apt-get install $tool)"; exit 1; }
done
mkdir -p "$work/small" "$work/out_small"
[ -f "$work/large.MIF" ] || "$generate" "$work/large" 200
if [ ! -f "$work/small/map_0199.MIF" ]; then
    "$generate" "$work/sheet" 1
    i=0
    while [ $i -lt 200 ]; do
        name=$(printf 'map_%04d' $i)
        cp "$work/sheet.MIF" "$work/small/$name.MIF"
        cp "$work/sheet.MID" "$work/small/$name.MID"
        i=$((i + 1))
    done
fi
turn="-q -x 0 -y 0 --degrees 30 --jobs 1"
hyperfine --warmup 1 --runs 7 --prepare sync \
    -n "one 200 MB map" "$mifrotate $turn $work/large $work/large_out" \
    -n "one 200 MB map, no disk flush" "eatmydata $mifrotate $turn $work/large $work/large_out" \
    -n "200 maps of 1 MB" "$mifrotate $turn $work/small/*.MIF --output-dir $work/out_small" \
    -n "200 maps of 1 MB, no disk flush" "eatmydata $mifrotate $turn $work/small/*.MIF --output-dir $work/out_small"
