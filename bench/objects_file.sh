#!/usr/bin/env bash
# Objects files through k5objects (offscreen) beside cat, in one run: 4 editors on a 6000 x 4000
# picture (3 images, one shown by two editors; each a 72 MB 24-bit plane and its 24 MB opacity).
#   collapse:  k5objects' collapse (Objects > Collapse: from the action to the file renamed into
#              place) beside cat writing as many bytes into the same folder
#   resurrect: the whole k5objects resurrect process beside cat FILE > /dev/null plus the offscreen
#              start of 4 editors (k5objects resurrecting 4 editors on a 1 x 1 image)
#   memory:    the resurrect process's peak resident set beside the planes it holds
# The figures are medians of alternating runs; everything lives in /dev/shm and goes at the end.
#
#   bench/objects_file.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
#
# Goals: collapse <= 1.3 x cat; resurrect <= 1.3 x (cat + start of 4 editors); peak memory of
# resurrect <= 1.25 x the planes + 80 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
tool="$(pwd)/$build/tools/k5objects"
work=$(mktemp -d /dev/shm/k5objects.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert-im6.q16 -size 6000x4000 plasma:fractal -depth 8 picture.ppm
convert-im6.q16 -size 1x1 xc:grey tiny.ppm
"$tool" collapse big.qzo --editor picture.ppm --shadow --editor picture.ppm --editor picture.ppm 2>/dev/null
"$tool" collapse small.qzo --editor tiny.ppm --shadow --editor tiny.ppm --editor tiny.ppm 2>/dev/null
bytes=$(stat -c %s big.qzo)
planes=$((3 * 6000 * 4000 * 4))

ms() { awk -v s="$1" -v e="$2" 'BEGIN {printf "%.1f\n", (e - s) * 1000}'; }
median() { sort -n "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for ((i = 0; i < runs; i++)); do
  "$tool" collapse out.qzo --editor picture.ppm --shadow --editor picture.ppm --editor picture.ppm --times 2>/dev/null |
    awk '/^collapse_ms/ {print $2}' >>collapse
  rm -f out.qzo copy.qzo
  s=$EPOCHREALTIME; cat big.qzo >copy.qzo; e=$EPOCHREALTIME; ms "$s" "$e" >>cat_write
  rm -f copy.qzo
  s=$EPOCHREALTIME; /usr/bin/time -f %M -o rss "$tool" resurrect big.qzo >/dev/null 2>&1; e=$EPOCHREALTIME
  ms "$s" "$e" >>resurrect
  cat rss >>peak
  s=$EPOCHREALTIME; cat big.qzo >/dev/null; e=$EPOCHREALTIME; ms "$s" "$e" >>cat_read
  s=$EPOCHREALTIME; "$tool" resurrect small.qzo >/dev/null 2>&1; e=$EPOCHREALTIME; ms "$s" "$e" >>start
done
c=$(median collapse) cw=$(median cat_write) r=$(median resurrect) cr=$(median cat_read) st=$(median start)
p=$(sort -n peak | tail -1)
echo "Objects file of $((bytes / 1048576)) MB (4 editors, 3 images of 6000 x 4000), median of $runs alternating runs in /dev/shm, load average $(cut -d' ' -f1 /proc/loadavg)"
awk -v c="$c" -v cw="$cw" -v r="$r" -v cr="$cr" -v st="$st" -v p="$p" -v planes="$planes" 'BEGIN {
  printf "collapse: k5objects %.0f ms, cat %.0f ms, ratio %.2f (goal <= 1.30: %s)\n", c, cw, c / cw, c / cw <= 1.3 ? "met" : "MISSED"
  printf "resurrect: k5objects %.0f ms, cat %.0f ms + start of 4 editors %.0f ms, ratio %.2f (goal <= 1.30: %s)\n", r, cr, st, r / (cr + st), r / (cr + st) <= 1.3 ? "met" : "MISSED"
  goal = planes / 1048576 * 1.25 + 80
  printf "resurrect peak memory: %.0f MB, planes %.0f MB, goal <= %.0f MB (%s)\n", p / 1024, planes / 1048576, goal, p / 1024 <= goal ? "met" : "MISSED"
}'
