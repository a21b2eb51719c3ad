#!/usr/bin/env bash
# The operation window's records and script methods (opwindow_record_bench): the record of a window
# showing a 24 MP picture written into /dev/shm and read back into a new window beside dd moving as
# many bytes, one callMethod, and the tool palette's layout reader. Its lines replace the section
# "== records" of bench/results/opwindow.txt (opwindow.sh runs it after its own).
#
#   bench/opwindow_record.sh [build folder] [runs]        (defaults: build, 5)
#
# Goals: writing and reading <= 1.5 x dd; one call <= 5 us; the reader >= 100 MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
out=bench/results/opwindow.txt
program="$build/bench/opwindow_record_bench"
[[ -x "$program" ]] || { echo "build the benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
result=$("$program" "$runs" 2>/dev/null)
echo "$result"
kept=""
[[ -f "$out" ]] && kept=$(awk '/^== records/ {exit} {print}' "$out")
{
  [[ -n "$kept" ]] && printf '%s\n' "$kept"
  echo "== records and script methods"
  printf '%s\n' "$result"
} >"$out.new"
mv "$out.new" "$out"
