#!/bin/sh
# Streams a map larger than 4 GB through mifrotate and checks that its memory
# stays flat and that its counts and progress stay right past 32-bit
# offsets. Run by hand; it needs about 3 times SIZE_MB of free disk.
#
# usage: bench/soak.sh [SIZE_MB] [FOLDER] [BUILD_FOLDER]
set -eu
cd "$(dirname "$0")/.."
size=${1:-4500}
folder=${2:-/tmp/helmert-soak}
build=${3:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHELMERT_BUILD_BENCH=ON -DHELMERT_BUILD_GUI=OFF \
  -DHELMERT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target generate_map mifrotate >/dev/null
mkdir -p "$folder"
map=$folder/soak

# The generator prints "<map>.MIF: B bytes, L lines, P pairs".
report=$("$build/bench/generate_map" "$map" "$size")
echo "$report"
bytes=$(echo "$report" | sed -E 's/.*: ([0-9]+) bytes.*/\1/')
lines=$(echo "$report" | sed -E 's/.* ([0-9]+) lines.*/\1/')
pairs=$(echo "$report" | sed -E 's/.* ([0-9]+) pairs.*/\1/')

# A terminal for stderr, so that the progress line is drawn; the JSON summary
# goes to a file.
rm -f "$folder/summary.json" "$folder/progress.log" "$folder/time.txt"
script -qfec "/usr/bin/time -o '$folder/time.txt' -f '%M %e' '$build/cli/mifrotate' --json -x 35000 -y -12000 --azimuth 1:30 --suffix _rot '$map' \
  > '$folder/summary.json'" "$folder/progress.log" >/dev/null
read -r peakKb seconds < "$folder/time.txt"

fail=0
check() {
  if [ "$2" = "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: $2, expected $3"; fail=1; fi
}
json() { grep -o "\"$1\": [0-9]*" "$folder/summary.json" | head -n 1 | sed 's/.*: //'; }

check "bytes read" "$(json mifBytesRead)" "$bytes"
check "pairs rotated" "$(json pairs)" "$pairs"
check "output lines" "$(wc -l < "${map}_rot.MIF" | tr -d ' ')" "$lines"
lastProgress=$(tr '\r' '\n' < "$folder/progress.log" | sed -nE 's/.*, ([0-9.]+) MB read.*/\1/p' | tail -n 1)
echo "last progress: ${lastProgress:-none} MB read of $(awk "BEGIN { printf \"%.1f\", $bytes / 1e6 }") MB"
awk "BEGIN { exit !(${lastProgress:-0} > $bytes / 1e6 * 0.9 && ${lastProgress:-0} <= $bytes / 1e6) }" || {
  echo "FAIL progress"
  fail=1
}
echo "peak memory: $((peakKb / 1024)) MB, $seconds s, $(awk "BEGIN { printf \"%.0f\", $bytes / 1e6 / $seconds }") MB/s"
[ "$peakKb" -lt 16384 ] || { echo "FAIL memory"; fail=1; }
[ "$fail" -eq 0 ] && echo "soak passed" || echo "soak FAILED"
rm -f "$map.MIF" "$map.MID" "${map}_rot.MIF" "${map}_rot.MID"
exit "$fail"
