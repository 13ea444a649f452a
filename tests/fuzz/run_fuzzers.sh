#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, seeded from
# tests/data, the sample maps and the example.
#
# usage: tests/fuzz/run_fuzzers.sh [SECONDS_EACH] [BUILD_FOLDER]
# A crash, hang or sanitizer report stops with exit status 1 and leaves the
# input in BUILD_FOLDER/findings/; keep it under tests/data/fuzz/<target>/.
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DHELMERT_FUZZ=ON -DHELMERT_BUILD_GUI=OFF \
  -DHELMERT_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target mif_rewrite_fuzz number_syntax_fuzz pair_lines_fuzz ini_fuzz \
  control_points_fuzz

seed() {
  target=$1
  shift
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  for file in "$@"; do
    [ -f "$file" ] && cp "$file" "$corpus/"
  done
  [ -d "tests/data/fuzz/$target" ] && cp "tests/data/fuzz/$target"/* "$corpus/" 2>/dev/null || true
  echo "$corpus"
}

mkdir -p "$build/findings"
status=0
run() {
  target=$1
  corpus=$2
  max_len=$3
  echo "== $target: $seconds s"
  # A curve turned exactly may take 2^20 vertices, written by three paths
  # under the sanitizers: seconds without any fault, over ten on a busy
  # machine.
  if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=45 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$corpus" 2>"$build/findings/$target.log"; then
    tail -n 40 "$build/findings/$target.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$build/findings/$target.log" || true
  fi
}

run mif_rewrite_fuzz "$(seed mif_rewrite_fuzz tests/data/samples/*/*.mif tests/data/samples/*/*.MIF examples/town.MIF)" 8192
run number_syntax_fuzz "$(seed number_syntax_fuzz)" 64
run pair_lines_fuzz "$(seed pair_lines_fuzz tests/data/samples/*/*.mif tests/data/samples/*/*.MIF examples/town.MIF)" 8192
run ini_fuzz "$(seed ini_fuzz tests/data/*.ini)" 4096
run control_points_fuzz "$(seed control_points_fuzz)" 4096
exit $status
