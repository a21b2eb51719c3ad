#!/usr/bin/env bash
# Thumbnails of a mixed folder, whole path: k5grid (offscreen, 1024 × 768, a fresh database each run)
# on 300 pictures of five formats in one folder, paging down as each screen is drawn until every
# thumbnail is written, beside the outside tools doing the same decodes on all cores.
#
#   bench/thumbnail_mixed.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
#
# The folder, names interleaving the formats: 100 JPEG of 3000 × 2000 (a scene plus noise,
# cjpeg -quality 90), 80 PNG of 1600 × 1200, 40 GIF of 800 × 600, 40 BMP and 40 Targa of
# 1600 × 1200 (24-bit, uncompressed).
# Peers, xargs -P $(nproc), each file to a thumbnail of at most 140 × 140:
#   D   decode | pnmscale -xysize 140 140 > T    (djpeg -scale 1/8, pngtopnm, giftopnm, bmptopnm, tgatoppm)
#   DJ  the same | cjpeg -quality 50 > T         (the thumbnail written as a JPEG file, as k5grid does)
# Goal: all thumbnails <= 1.1 × D. Runs alternate; figures are medians.
# Pictures are made once in ${K5_BENCH_DATA:-/tmp/k5-bench}/mixed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
bench=thumbnail_mixed
build="${1:-build}"
runs="${2:-3}"
k5grid="$(pwd)/$build/tools/k5grid"
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$k5grid" djpeg cjpeg pngtopnm giftopnm bmptopnm tgatoppm pnmscale "$im"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "thumbnail_mixed: $tool is missing" >&2; exit 1; }
done
cores=$(nproc)
data="${K5_BENCH_DATA:-/tmp/k5-bench}/mixed"
out=$(mktemp -d /dev/shm/k5mixed.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$data"
if [[ ! -f "$data/.done" ]]; then
  rm -f "$data"/m*
  # name kind: every tenth file in the order jpg png jpg gif jpg png bmp jpg tga png (100/80/40/40/40).
  kinds=(jpg png jpg gif jpg png bmp jpg tga png)
  for ((i = 0; i < 300; i++)); do echo "$i ${kinds[$((i % 10))]}"; done | xargs -P "$cores" -L1 sh -c '
    i=$0 kind=$1 im='"$im"' data='"$data"'
    name=$(printf "%s/m%03d.%s" "$data" "$i" "$kind")
    case $kind in
      jpg) $im -size 750x500 -seed "$i" plasma:fractal -resize "3000x2000!" -blur 0x2 -seed $((i + 1000)) \
             -attenuate 0.35 +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 >"$name" ;;
      png) $im -size 400x300 -seed "$i" plasma:fractal -resize "1600x1200!" -blur 0x1 -depth 8 "png24:$name" ;;
      gif) $im -size 400x300 -seed "$i" plasma:fractal -resize "800x600!" -colors 256 "$name" ;;
      bmp) $im -size 400x300 -seed "$i" plasma:fractal -resize "1600x1200!" -depth 8 -type TrueColor "bmp3:$name" ;;
      tga) $im -size 400x300 -seed "$i" plasma:fractal -resize "1600x1200!" -depth 8 -compress None "tga:$name" ;;
    esac'
  touch "$data/.done"
fi
ls "$data"/m* | sort >"$out/all"

# One file's thumbnail by the outside tools: decode, scale to fit 140 × 140, and with "jpeg" write it
# as a JPEG file.
cat >"$out/one.sh" <<'ONE'
#!/bin/sh
F=$1 T=$2/$(basename "$1")
case $F in
  *.jpg) djpeg -scale 1/8 "$F" ;;
  *.png) pngtopnm "$F" ;;
  *.gif) giftopnm "$F" ;;
  *.bmp) bmptopnm "$F" 2>/dev/null ;;
  *.tga) tgatoppm "$F" ;;
esac | pnmscale -xysize 140 140 | if [ "$3" = jpeg ]; then cjpeg -quality 50 >"$T.jpg"; else cat >"$T.pnm"; fi
ONE
chmod +x "$out/one.sh"
# peer NAME MODE: one run over every file on all cores.
peer() {
  rm -rf "$out/peer" && mkdir -p "$out/peer"
  timed_run "$1" "xargs -P $cores -I{} $out/one.sh {} $out/peer $2 <$out/all"
}
field() { awk -v k="$2" '$1 == k {print $2}' "$1"; }

echo "Thumbnails of a mixed folder (300 files: 100 JPEG, 80 PNG, 40 GIF, 40 BMP, 40 Targa), whole path:" \
  "median of $runs alternating runs, $cores cores, load average $(cut -d' ' -f1 /proc/loadavg)," \
  "$(date -u '+%Y-%m-%d %H:%M UTC')"
for ((r = 0; r < runs; r++)); do
  rm -rf "$out/db"
  start=$EPOCHREALTIME
  QT_QPA_PLATFORM=offscreen "$k5grid" "$data" "$out/db" --bench >"$out/grid-$r" 2>/dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.2f\n", (e - s) * 1000}' >>"$out/process"
  field "$out/grid-$r" all_ms >>"$out/all_ms"
  echo "$(($(field "$out/grid-$r" peak_rss_kb) - $(field "$out/grid-$r" idle_rss_kb)))" >>"$out/grown"
  [[ $(ls "$out/db/icons" | wc -l) -eq 300 ]] || { echo "thumbnail_mixed: k5grid wrote $(ls "$out/db/icons" | wc -l) thumbnails" >&2; exit 1; }
  peer D pnm
  peer DJ jpeg
done
median() { sort -n "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
k5=$(median "$out/all_ms") process=$(median "$out/process")
d=$(column D 1) dj=$(column DJ 1)
printf '  %-46s %10s %10s %8s\n' "" "k5grid ms" "peer ms" "ratio"
printf '  %-46s %10s %10s %8s  goal <= 1.1  %s\n' "all thumbnails / D (decode | pnmscale)" "$k5" "$d" \
  "$(ratio "$k5" "$d")" "$(verdict "$(ratio "$k5" "$d")" 1.1)"
printf '  %-46s %10s %10s %8s\n' "all thumbnails / DJ (... | cjpeg)" "$k5" "$dj" "$(ratio "$k5" "$dj")"
printf '  %-46s %10s %10s %8s\n' "whole k5grid process / D" "$process" "$d" "$(ratio "$process" "$d")"
printf '  %-46s %10s   (cpu ms: D %s, DJ %s)\n' "memory above idle (KB)" "$(median "$out/grown")" "$(column D 3)" "$(column DJ 3)"
