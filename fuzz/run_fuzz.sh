#!/bin/sh
# Runs every fuzz program of a GREVIK_FUZZ build for FUZZ_SECONDS (default 60) each, keeping
# a corpus per program in <build>/corpus and anything found in <build>/artifacts.
# Usage: fuzz/run_fuzz.sh [build-dir]   (default build-fuzz)
set -eu
build=$(cd "${1:-build-fuzz}" && pwd)  # absolute: a program may change folder
seconds=${FUZZ_SECONDS:-60}
mkdir -p "$build/artifacts"
status=0
for program in "$build"/fuzz/*_fuzz; do
  name=$(basename "$program")
  mkdir -p "$build/corpus/$name"
  echo "== $name ($seconds s)"
  "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" 2>"$build/$name.log" ||
    { status=1; echo "$name found a fault; see $build/$name.log and $build/artifacts/" >&2; }
  grep -E "stat::number_of_executed_units|^(INFO|==).*(ERROR|crash)" "$build/$name.log" || true
done
exit $status
