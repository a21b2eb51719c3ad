#!/usr/bin/env bash
# Times `k5pub web` beside libvips and ImageMagick 6 making the same icons, whole process: 200
# camera-like 3000 × 2000 JPEGs (cjpeg -quality 90) hard-linked under 10,000 names, a catalogue of
# W 100, H 75, C 5, R 4 (500 sub-index pages, 10,000 image pages and 10,000 icons) beside
# `xargs -P $(nproc) vips thumbnail F T 100 --height 75` (P1) and `convert-im6.q16 F -thumbnail 100x75 T`
# under `xargs -P $(nproc)` (P2); then one thread (K5PUB_THREADS=1) beside P1 at `xargs -P 1`.
# Prints the times, the ratios against the goals, the pages' share of our run and our peak memory
# against 64 MiB plus two decoded pictures per worker. Our JPEGs are decoded at 1/8 scale here (each
# side stays at least twice the icon's), so our icons differ slightly from those of a full decode.
# Everything goes to bench/results/web_catalogue.txt, headed by the machine's load.
#
#   bench/web_catalogue.sh [build folder] [runs] [names]
#
# Each figure is the median of `runs` runs (default 1; the one-thread runs take minutes). `names`
# (default 10000) is the number of image names. The files live in /dev/shm where it has room.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-1}"
names="${3:-10000}"
result=${K5_BENCH_RESULT:-bench/results/web_catalogue.txt}
k5pub="$build/tools/k5pub"
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
bench=web_catalogue
source bench/timing.sh
cores=$(nproc)

for tool in vips convert-im6.q16 cjpeg python3 xargs; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5pub" ]] || { echo "build the tools first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# 200 pictures: windows of one large smooth field with grain, as a camera gives them.
mkdir -p "$out/src" "$out/img"
convert-im6.q16 -size 3400x2400 -seed 7 plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian "$out/field.ppm"
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
data = open(f"{out}/field.ppm", "rb").read()
# The header: P6, width, height, maxval, each followed by whitespace.
parts, at = [], 0
while len(parts) < 4:
    while data[at:at + 1].isspace(): at += 1
    start = at
    while not data[at:at + 1].isspace(): at += 1
    parts.append(data[start:at])
at += 1
w, h = int(parts[1]), int(parts[2])
pixels = memoryview(data)[at:]
for i in range(200):
    x, y = (i % 20) * 20, (i // 20) * 40
    with open(f"{out}/src/p{i:03d}.ppm", "wb") as f:
        f.write(b"P6\n3000 2000\n255\n")
        for row in range(y, y + 2000):
            f.write(pixels[(row * w + x) * 3:(row * w + x + 3000) * 3])
PY
rm "$out/field.ppm"
ls "$out"/src/*.ppm | xargs -P "$cores" -I{} sh -c 'cjpeg -quality 90 "{}" > "$(dirname {})/../img/$(basename {} .ppm).jpg" && rm "{}"'
python3 - "$out" "$names" <<'PY'
import os, sys
out, names = sys.argv[1], int(sys.argv[2])
with open(f"{out}/list", "w") as f:
    for i in range(names):
        path = f"{out}/img/n{i:05d}.jpg"
        os.link(f"{out}/img/p{i % 200:03d}.jpg", path)
        f.write(path + "\n")
PY
for name in index sub item page; do : >"$out/$name.htm"; done
printf '<html><head><title>K5::firstFile to K5::lastFile</title></head><body><h1>K5::numFiles pictures</h1>\nK5::content\n</body></html>\n' >"$out/index.htm"
printf '<html><body><h2>K5::firstNum to K5::lastNum: K5::firstFile ... K5::lastFile</h2>\nK5::content\n</body></html>\n' >"$out/sub.htm"
printf 'K5::image<br>K5::fileNum K5::link' >"$out/item.htm"
printf '<html><body><h2>K5::fileNum of K5::numFiles: K5::file</h2>\nK5::content\n</body></html>\n' >"$out/page.htm"
bytes=$(du -sh "$out" | cut -f1)

web() {  # web THREADS: the command line of our run into a fresh site
  local env=""
  [[ $1 != all ]] && env="K5PUB_THREADS=$1"
  echo "rm -rf $out/site $out/db && mkdir -p $out/site $out/db && $env K5PUB_TIMES=1 $k5pub web $out/db webSavePath=$out/site webIconsDir=icons webImagesDir=img webIconWidth=100 webIconHeight=75 webSubColumns=5 webSubRows=4 webIndexSource=$out/index.htm webSubSource=$out/sub.htm webItemSource=$out/item.htm webPageSource=$out/page.htm @$out/list 2>>$out/times"
}
thumbs() {  # thumbs PARALLEL TOOL
  local p=$1
  if [[ $2 == vips ]]; then
    echo "rm -rf $out/t && mkdir $out/t && xargs -P $p -I{} sh -c 'vips thumbnail {} $out/t/\$(basename {}) 100 --height 75' <$out/list"
  else
    echo "rm -rf $out/t && mkdir $out/t && xargs -P $p -I{} sh -c 'convert-im6.q16 {} -thumbnail 100x75 $out/t/\$(basename {})' <$out/list"
  fi
}
case_() {
  local name=$1 command=$2
  : >"$out/$name"
  for ((i = 0; i < runs; i++)); do timed_run "$name" "$command"; done
}

: >"$out/times"
case_ ours_all "$(web all)"
ls "$out/site/icons" | wc -l >"$out/icons_made"
case_ p1_all "$(thumbs "$cores" vips)"
case_ p2_all "$(thumbs "$cores" im)"
case_ ours_one "$(web 1)"
case_ p1_one "$(thumbs 1 vips)"
pages=$(awk 'NR == 1 {print $2}' "$out/times")
pages_one=$(awk '{v = $2} END {print v}' "$out/times")

{
  echo "# bench/web_catalogue.sh, $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg), $cores cores, medians of $runs"
  echo "$names names over 200 JPEGs of 3000x2000 (cjpeg -quality 90, $bytes in the scratch folder); W 100 H 75 C 5 R 4"
  echo "icons made by k5pub web: $(cat "$out/icons_made")"
  echo "whole process (ms)"
  printf "  %-56s %9s\n" "k5pub web, one icon worker per core" "$(column ours_all 1)"
  printf "  %-56s %9s\n" "P1: xargs -P $cores vips thumbnail F T 100 --height 75" "$(column p1_all 1)"
  printf "  %-56s %9s\n" "P2: xargs -P $cores convert-im6.q16 F -thumbnail 100x75 T" "$(column p2_all 1)"
  printf "  %-56s %9s\n" "k5pub web, K5PUB_THREADS=1" "$(column ours_one 1)"
  printf "  %-56s %9s\n" "P1 at xargs -P 1" "$(column p1_one 1)"
  echo "ratios (ours / tool)"
  goal() {  # label ours tool goal
    local r
    r=$(ratio "$(column "$2" 1)" "$(column "$3" 1)")
    if [[ $4 == - ]]; then printf "  %-44s %7s   (no goal)\n" "$1" "$r"; return; fi
    printf "  %-44s %7s   goal <= %-4s %s\n" "$1" "$r" "$4" "$(verdict "$r" "$4")"
  }
  goal "all cores / P1 (vips)" ours_all p1_all 0.7
  goal "all cores / P2 (IM6)" ours_all p2_all "-"
  goal "one thread / P1 at -P 1" ours_one p1_one 1.0
  echo "pages' share (templates read to the last page written): ${pages} s all cores, ${pages_one} s one thread; goal <= 0.3 s: $(
    verdict "$pages" 0.3)"
  peak_kb=$(peak ours_all)
  bound_kb=$((64 * 1024 + 2 * cores * 3000 * 2000 * 3 / 1024))
  echo "peak memory, all cores: $((peak_kb / 1024)) MiB; one thread: $(($(peak ours_one) / 1024)) MiB; goal: 64 MiB + 2 decoded pictures x $cores workers = $((bound_kb / 1024)) MiB: $(
    if ((peak_kb <= bound_kb)); then echo ok; else echo MISSED; fi)"
} | tee -a "$result"
