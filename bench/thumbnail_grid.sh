#!/usr/bin/env bash
# The thumbnail grid, whole path: k5grid (offscreen, 1024 × 768, a fresh database) on a folder of
# camera-like pictures, beside the standard tools making the same thumbnails of the same files.
# 200 pictures of 3000 × 2000 (a scene plus noise, cjpeg -quality 90) are hard-linked under 1,000
# and 10,000 names. k5grid pages down whenever every cell on screen is drawn; run 1 starts without
# thumbnail files, run 2 with every one written by run 1.
#
#   bench/thumbnail_grid.sh [BUILD_DIR] [COUNTS ...]      (defaults: build, 1000 10000)
#
# Peers, on the same files, all cores:
#   P1  xargs -P $(nproc): djpeg -scale 1/8 F | cjpeg -quality 50 > T
#   P2  xargs -P $(nproc): vipsthumbnail --size 140
# Goals (k5grid / P1):
#   first screen (scan start to 30 cells drawn)  <= 1.5 × P1 on those 30 files, <= 0.5 × with thumbnails
#   all (last page drawn, every thumbnail written) <= 1.1 × P1 on all files, <= 0.25 × with thumbnails
#   a line step over loaded rows <= 1.5 × a plain drawing loop of the same 30 pictures and labels
#   longest presentation-thread stall <= 16 ms; threads <= cores + 8; peak memory <= idle + 160 MB
#   1,000 → 10,000 files: time per file and step cost within 10 %, <= 2 KB more memory per file
# Pictures are made once in ${K5_BENCH_DATA:-/tmp/k5-bench}/grid.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift $(($# > 1 ? 1 : $#)) || true
counts=("$@")
((${#counts[@]})) || counts=(1000 10000)
k5grid="$(pwd)/$build/tools/k5grid"
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$k5grid" djpeg cjpeg vipsthumbnail "$im"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "thumbnail_grid: $tool is missing" >&2; exit 1; }
done
cores=$(nproc)
data="${K5_BENCH_DATA:-/tmp/k5-bench}/grid"
out=$(mktemp -d /dev/shm/k5grid.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$data/pictures"
if [[ ! -f "$data/pictures/done" ]]; then
  seq 0 199 | xargs -P "$cores" -I{} sh -c \
    "$im -size 750x500 -seed {} plasma:fractal -resize '3000x2000!' -blur 0x2 -seed \$(({} + 1000)) -attenuate 0.35 \
     +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 > $data/pictures/p{}.jpg"
  touch "$data/pictures/done"
fi
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# peer NAME LISTFILE COMMAND(F, T): wall milliseconds of the command over the listed files on all cores.
peer() {
  local list=$2 command=$3 start
  rm -rf "$out/peer" && mkdir -p "$out/peer"
  start=$(now_ms)
  xargs -P "$cores" -I{} sh -c "F={}; T=$out/peer/\$(basename {}); $command" <"$list"
  echo $(($(now_ms) - start))
}
field() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else printf "-"}'; }
verdict() { if awk -v r="$1" -v g="$2" 'BEGIN {exit !(r <= g)}'; then echo ok; else echo MISSED; fi; }
line() { printf "  %-44s %10s %10s %8s  goal <= %-5s %s\n" "$1" "$2" "$3" "$4" "$5" "$(verdict "$4" "$5")"; }

echo "Thumbnail grid, k5grid beside djpeg | cjpeg (P1) and vipsthumbnail (P2): $cores cores," \
  "load average $(cut -d' ' -f1 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
for n in "${counts[@]}"; do
  folder="$data/names-$n"
  if [[ ! -f "$folder/.done" ]]; then
    rm -rf "$folder" && mkdir -p "$folder"
    for ((i = 0; i < n; i++)); do ln "$data/pictures/p$((i % 200)).jpg" "$(printf "%s/photo%05d.jpg" "$folder" "$i")"; done
    touch "$folder/.done"
  fi
  ls "$folder"/*.jpg | sort >"$out/all"
  head -30 "$out/all" >"$out/first"
  db="$out/db-$n"
  rm -rf "$db"
  QT_QPA_PLATFORM=offscreen "$k5grid" "$folder" "$db" --bench >"$out/run1-$n" 2>/dev/null
  QT_QPA_PLATFORM=offscreen "$k5grid" "$folder" "$db" --bench >"$out/run2-$n" 2>/dev/null
  p1first=$(peer P1 "$out/first" 'djpeg -scale 1/8 "$F" | cjpeg -quality 50 > "$T"')
  p1all=$(peer P1 "$out/all" 'djpeg -scale 1/8 "$F" | cjpeg -quality 50 > "$T"')
  p2first=$(peer P2 "$out/first" 'vipsthumbnail --size 140 -o "$T" "$F"')
  p2all=$(peer P2 "$out/all" 'vipsthumbnail --size 140 -o "$T" "$F"')
  r1="$out/run1-$n" r2="$out/run2-$n"
  echo "$n files (ms):                                   k5grid       peer    ratio"
  line "first screen / P1, 30 files" "$(field "$r1" first_screen_ms)" "$p1first" "$(ratio "$(field "$r1" first_screen_ms)" "$p1first")" 1.5
  line "first screen with thumbnails / P1" "$(field "$r2" first_screen_ms)" "$p1first" "$(ratio "$(field "$r2" first_screen_ms)" "$p1first")" 0.5
  line "all thumbnails / P1" "$(field "$r1" all_ms)" "$p1all" "$(ratio "$(field "$r1" all_ms)" "$p1all")" 1.1
  line "all with thumbnails / P1" "$(field "$r2" all_ms)" "$p1all" "$(ratio "$(field "$r2" all_ms)" "$p1all")" 0.25
  printf "  %-44s %10s %10s %8s\n" "first screen / P2" "$(field "$r1" first_screen_ms)" "$p2first" "$(ratio "$(field "$r1" first_screen_ms)" "$p2first")"
  printf "  %-44s %10s %10s %8s\n" "all thumbnails / P2" "$(field "$r1" all_ms)" "$p2all" "$(ratio "$(field "$r1" all_ms)" "$p2all")"
  line "line step / plain drawing loop" "$(field "$r2" step_ms)" "$(field "$r2" painter_ms)" "$(ratio "$(field "$r2" step_ms)" "$(field "$r2" painter_ms)")" 1.5
  stall=$(awk -v a="$(field "$r1" max_stall_ms)" -v b="$(field "$r2" max_stall_ms)" 'BEGIN {print (a > b ? a : b)}')
  line "longest stall (ms) / 16" "$stall" 16 "$(ratio "$stall" 16)" 1
  line "threads / cores + 8" "$(field "$r1" max_threads)" $((cores + 8)) "$(ratio "$(field "$r1" max_threads)" $((cores + 8)))" 1
  grown=$(($(field "$r1" peak_rss_kb) - $(field "$r1" idle_rss_kb)))
  line "memory above idle (KB) / 160 MB" "$grown" 163840 "$(ratio "$grown" 163840)" 1
  echo "$n $(field "$r1" all_ms) $(field "$r2" step_ms) $(field "$r1" peak_rss_kb)" >>"$out/scaling"
done
if [[ $(wc -l <"$out/scaling") -ge 2 ]]; then
  read -r n1 a1 s1 m1 <<<"$(head -1 "$out/scaling")"
  read -r n2 a2 s2 m2 <<<"$(tail -1 "$out/scaling")"
  echo "$n1 → $n2 files:"
  perfile=$(awk -v a="$a1" -v b="$a2" -v n="$n1" -v m="$n2" 'BEGIN {printf "%.3f", (b / m) / (a / n)}')
  step=$(ratio "$s2" "$s1")
  perkb=$(awk -v a="$m1" -v b="$m2" -v n="$n1" -v m="$n2" 'BEGIN {printf "%.2f", (b - a) / (m - n)}')
  line "time per file, ratio" "" "" "$perfile" 1.1
  line "step cost, ratio" "" "" "$step" 1.1
  line "memory per added file (KB)" "" "" "$perkb" 2
fi
