#!/usr/bin/env bash
# The image chooser, whole path: chooser_bench (offscreen, 4 × 2 cells, a driver pressing accept on
# every cell as soon as its buttons enable) on the thumbnail grid benchmark's camera-like pictures
# (200 of 3000 × 2000 under 1,000 and 10,000 names), beside the standard tools doing the same job and
# beside k5grid on the same files.
#
#   bench/chooser_bench.sh [BUILD_DIR] [COUNTS ...]      (defaults: build, 1000 10000)
#
# Runs per count: 1 a fresh database (every image decoded, recorded, its .qzi written); 2 the same
# names again with every .qzi present; 3 as 2 with loading ahead off; k5grid fresh and with .qzi.
# Peer, all cores: xargs -P $(nproc): djpeg F > /dev/null; djpeg -scale 1/8 F | cjpeg -quality 50 > T
# Goals:
#   with .qzi: press to the next picture in that cell p99 <= 16 ms
#   with .qzi: presentation-thread time per image <= 2 × the grid's per thumbnail drawn from .qzi
#   fresh: all images <= 1.2 × the peer; its per-image cost beside the grid's cold one printed
#   1,000 → 10,000: time per image flat within 10 %
# Pictures are made once in ${K5_BENCH_DATA:-/tmp/k5-bench}/grid (as bench/thumbnail_grid.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift $(($# > 1 ? 1 : $#)) || true
counts=("$@")
((${#counts[@]})) || counts=(1000 10000)
bench="$(pwd)/$build/bench/chooser_bench"
k5grid="$(pwd)/$build/tools/k5grid"
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$bench" "$k5grid" djpeg cjpeg "$im"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "chooser_bench: $tool is missing" >&2; exit 1; }
done
cores=$(nproc)
data="${K5_BENCH_DATA:-/tmp/k5-bench}/grid"
out=$(mktemp -d /dev/shm/k5chooser.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$data/pictures"
if [[ ! -f "$data/pictures/done" ]]; then
  seq 0 199 | xargs -P "$cores" -I{} sh -c \
    "$im -size 750x500 -seed {} plasma:fractal -resize '3000x2000!' -blur 0x2 -seed \$(({} + 1000)) -attenuate 0.35 \
     +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 > $data/pictures/p{}.jpg"
  touch "$data/pictures/done"
fi
now_ms() { echo $(($(date +%s%N) / 1000000)); }
peer() {
  local list=$1 command=$2 start
  rm -rf "$out/peer" && mkdir -p "$out/peer"
  start=$(now_ms)
  xargs -P "$cores" -I{} sh -c "F={}; T=$out/peer/\$(basename {}); $command" <"$list"
  echo $(($(now_ms) - start))
}
field() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else printf "-"}'; }
verdict() { if awk -v r="$1" -v g="$2" 'BEGIN {exit !(r <= g)}'; then echo ok; else echo MISSED; fi; }
line() { printf "  %-48s %10s %10s %8s  %s\n" "$1" "$2" "$3" "$4" "${5:+goal <= $5 $(verdict "$4" "$5")}"; }

echo "Image chooser, chooser_bench beside djpeg; djpeg -scale 1/8 | cjpeg (peer) and k5grid: $cores cores," \
  "load average $(cut -d' ' -f1 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
declare -A perImage
for n in "${counts[@]}"; do
  folder="$data/names-$n"
  if [[ ! -f "$folder/.done" ]]; then
    rm -rf "$folder" && mkdir -p "$folder"
    for ((i = 0; i < n; i++)); do ln "$data/pictures/p$((i % 200)).jpg" "$(printf "%s/photo%05d.jpg" "$folder" "$i")"; done
    touch "$folder/.done"
  fi
  ls "$folder"/*.jpg | sort >"$out/all"
  db="$out/db-$n" grid="$out/grid-$n"
  rm -rf "$db" "$grid"
  QT_QPA_PLATFORM=offscreen "$bench" "$out/all" "$db" >"$out/fresh-$n" 2>/dev/null
  QT_QPA_PLATFORM=offscreen "$bench" "$out/all" "$db" >"$out/qzi-$n" 2>/dev/null
  QT_QPA_PLATFORM=offscreen "$bench" "$out/all" "$db" --no-prefetch >"$out/off-$n" 2>/dev/null
  QT_QPA_PLATFORM=offscreen "$k5grid" "$folder" "$grid" --bench >"$out/grid1-$n" 2>/dev/null
  QT_QPA_PLATFORM=offscreen "$k5grid" "$folder" "$grid" --bench >"$out/grid2-$n" 2>/dev/null
  p=$(peer "$out/all" 'djpeg "$F" > /dev/null; djpeg -scale 1/8 "$F" | cjpeg -quality 50 > "$T"')
  f="$out/fresh-$n" q="$out/qzi-$n" o="$out/off-$n" g1="$out/grid1-$n" g2="$out/grid2-$n"
  gridCold=$(awk -v a="$(field "$g1" all_ms)" -v n="$n" 'BEGIN {printf "%.3f", a / n}')
  gridQziGui=$(awk -v a="$(field "$g2" gui_cpu_ms)" -v n="$n" 'BEGIN {printf "%.3f", a / n}')
  perImage[$n]=$(field "$f" per_image_ms)
  echo "$n images (ms):                                      chooser       peer    ratio"
  line "fresh: all images / peer" "$(field "$f" all_ms)" "$p" "$(ratio "$(field "$f" all_ms)" "$p")" 1.2
  line "fresh: per image / grid's cold per image" "$(field "$f" per_image_ms)" "$gridCold" "$(ratio "$(field "$f" per_image_ms)" "$gridCold")"
  line "with .qzi: press to next picture p99 / 16" "$(field "$q" press_p99_ms)" 16 "$(ratio "$(field "$q" press_p99_ms)" 16)" 1
  line "with .qzi: GUI time per image / grid's per .qzi" "$(field "$q" gui_cpu_per_image_ms)" "$gridQziGui" \
    "$(ratio "$(field "$q" gui_cpu_per_image_ms)" "$gridQziGui")" 2
  line "with .qzi: press to the image itself p99" "$(field "$q" ready_p99_ms)" "" ""
  line "with .qzi, prefetch off: press p99 / 16" "$(field "$o" press_p99_ms)" 16 "$(ratio "$(field "$o" press_p99_ms)" 16)"
  line "with .qzi, prefetch off: to the image itself p99" "$(field "$o" ready_p99_ms)" "" ""
  line "with .qzi, prefetch off: all images / with" "$(field "$o" all_ms)" "$(field "$q" all_ms)" "$(ratio "$(field "$o" all_ms)" "$(field "$q" all_ms)")"
  line "longest stall, fresh / with .qzi (ms)" "$(field "$f" max_stall_ms)" "$(field "$q" max_stall_ms)" ""
  line "peak RSS, fresh / with .qzi (KB)" "$(field "$f" peak_rss_kb)" "$(field "$q" peak_rss_kb)" ""
done
if [[ -n "${perImage[1000]:-}" && -n "${perImage[10000]:-}" ]]; then
  echo "1000 → 10000 images:"
  line "fresh: time per image, ratio" "" "" "$(ratio "${perImage[10000]}" "${perImage[1000]}")" 1.1
fi
