#!/usr/bin/env bash
# Cataloguing a folder through the directory browser, the whole program offscreen
# (browse_catalogue_bench: every subsystem plugged in, the main window, a database connected through
# the selector's action, a 1,000 × 700 browser given the folder, "Scan" pressed and the grid paged on
# whenever every cell on screen is drawn, until every record and .qzi file is written), beside
# libvips making the same thumbnails on every core:
#   P  xargs -P $(nproc) vipsthumbnail --size 140x140 -o DIR/%s.jpg[Q=50]   (100 files a call)
#
#   bench/browse_catalogue.sh [BUILD_DIR] [--no-million]
#
# Rows and goals:
#   10,000 pictures, fresh database, Scan to 10,000 records and .qzi files / P      <= 1.5
#   time per picture, 10,000 against 1,000 (linear)                                  <= 1.1
#   warm pass: the same folder and database again, every thumbnail read back         printed
#   10,000 pictures into a database of 1,000,000 records / the fresh database        <= 1.1
#   peak memory of the 10,000 run - that of the 1,000 run                            <= 10 MB
#   longest lateness of a 1 ms timer on the presentation thread                      <= 16 ms
#   (beside it the ticks late by more than 16 ms and the thread's longest own work between two
#   ticks: a lateness far above that work was a wait for a core, not the program's doing)
#   loader threads (icon load, icon save, disk scan) / 2 × cores                     <= 1
#   fsync and fdatasync calls of a 1,000-picture scan (strace -f): thumbnails are a cache,
#   replaced by a rename without waiting for the disk; the database's own flushes remain (printed)
# Pictures: 10,000 JPEGs of 1024 × 768, cut losslessly (jpegtran -crop, each a different window)
# from eight camera-like 2048 × 1536 q90 pictures, made once in ${K5_BENCH_DATA:-/tmp/k5-bench}/browse;
# the 1,000-picture folder holds hard links to the first 1,000. Databases and thumbnails go to
# /dev/shm. --no-million leaves out the 1,000,000-record database (512 MB of records, a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
bench=browse_catalogue
build="${1:-build}"
million=1
[[ "${2:-}" == "--no-million" || "${1:-}" == "--no-million" ]] && million=0
[[ "$build" == "--no-million" ]] && build=build
driver="$(pwd)/$build/bench/browse_catalogue_bench"
catgen="$(pwd)/$build/tools/k5catgen"
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$driver" "$catgen" vipsthumbnail jpegtran cjpeg "$im"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$bench: $tool is missing" >&2; exit 1; }
done
cores=$(nproc)
data="${K5_BENCH_DATA:-/tmp/k5-bench}/browse"
out=$(mktemp -d /dev/shm/k5browse.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT

# The pictures, once: eight bases, then 1,250 windows of each at distinct offsets on the 16-pixel grid.
if [[ "$(cat "$data/pictures/.done" 2>/dev/null)" != 2 ]]; then
  avail=$(df -k --output=avail "$(dirname "$data")" 2>/dev/null | tail -1 || echo 0)
  ((avail > 2500000)) || { echo "$bench: 2.5 GB free needed in $(dirname "$data")" >&2; exit 1; }
  rm -rf "$data" && mkdir -p "$data/bases" "$data/pictures" "$data/small"
  seq 0 7 | xargs -P 4 -I{} sh -c "$im -size 512x384 -seed {} plasma:fractal -resize '2048x1536!' -blur 0x2 \
    -seed \$(({} + 100)) -attenuate 0.3 +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 > $data/bases/b{}.jpg"
  seq 0 9999 | xargs -P "$cores" -I{} sh -c "i={}; k=\$((i / 8)); jpegtran -copy none \
    -crop 1024x768+\$(((k % 64) * 16))+\$(((k / 64) * 16)) $data/bases/b\$((i % 8)).jpg \
    > \$(printf '$data/pictures/photo%05d.jpg' \$i)"
  for ((i = 0; i < 1000; i++)); do n=$(printf photo%05d.jpg $i); ln "$data/pictures/$n" "$data/small/$n"; done
  echo 2 >"$data/pictures/.done"
fi

field() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
line() { printf "  %-58s %10s %10s %8s  goal <= %-5s %s\n" "$1" "$2" "$3" "$4" "$5" "$(verdict "$4" "$5")"; }
# run NAME FOLDER DB: one program run; its figures go to $out/NAME.
# The program keeps its batch queue files in its working folder: it runs in $out.
run() { (cd "$out" && QT_QPA_PLATFORM=offscreen "$driver" "$2" "$3" >"$out/$1" 2>/dev/null) || { echo "$bench: $1 failed" >&2; exit 1; }; }
# peer FOLDER: wall milliseconds of vipsthumbnail over the folder's pictures on every core.
peer() {
  rm -rf "$out/peer" && mkdir -p "$out/peer"
  local start=$EPOCHREALTIME
  find "$1" -name '*.jpg' -print0 | xargs -0 -n 100 -P "$cores" vipsthumbnail --size 140x140 -o "$out/peer/%s.jpg[Q=50]"
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN {printf "%.0f", (e - s) * 1000}'
}
check() {  # NAME COUNT: every picture catalogued and its thumbnail written
  local added qzi
  added=$(field "$out/$1" records_added) qzi=$(field "$out/$1" qzi)
  [[ "$added" == "$2" && "$qzi" -ge "$2" ]] || echo "  $1: $added records added and $qzi .qzi files for $2 pictures: MISSED"
}

echo "Directory browser cataloguing a folder, whole program offscreen, beside vipsthumbnail (P):" \
  "$cores cores, load average $(cut -d' ' -f1 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
run small "$data/small" "$out/db-small"
check small 1000
run fresh "$data/pictures" "$out/db-fresh"
check fresh 10000
run warm "$data/pictures" "$out/db-fresh"
p10k=$(peer "$data/pictures")
p1k=$(peer "$data/small")
fresh=$(field "$out/fresh" all_ms) small=$(field "$out/small" all_ms) warm=$(field "$out/warm" all_ms)
echo "                                                                 ours (ms)  peer (ms)    ratio"
line "1,000 pictures, fresh database / P" "$small" "$p1k" "$(ratio "$small" "$p1k")" 1.5
line "10,000 pictures, fresh database / P" "$fresh" "$p10k" "$(ratio "$fresh" "$p10k")" 1.5
perpicture=$(awk -v a="$small" -v b="$fresh" 'BEGIN {printf "%.3f", (b / 10000) / (a / 1000)}')
line "time per picture, 10,000 / 1,000" "" "" "$perpicture" 1.1
printf "  %-58s %10s %10s %8s\n" "warm pass: 10,000 thumbnails read back / P" "$warm" "$p10k" "$(ratio "$warm" "$p10k")"
printf "  %-58s %10s\n" "first screen drawn, fresh / warm" "$(field "$out/fresh" first_screen_ms) / $(field "$out/warm" first_screen_ms)"
if ((million)); then
  "$catgen" "$out/db-million" 1000000
  run million "$data/pictures" "$out/db-million"
  check million 10000
  m=$(field "$out/million" all_ms)
  line "10,000 into 1,000,000 records / fresh database" "$m" "$fresh" "$(ratio "$m" "$fresh")" 1.1
  printf "  %-58s %10s\n" "connecting the 1,000,000-record database (ms)" "$(field "$out/million" connect_ms)"
  rm -rf "$out/db-million"
else
  echo "  10,000 into 1,000,000 records: left out (--no-million)"
fi
grown=$(($(field "$out/fresh" peak_rss_kb) - $(field "$out/small" peak_rss_kb)))
printf "  %-58s %10s %10s\n" "peak memory (KB), 1,000 / 10,000" "$(field "$out/small" peak_rss_kb)" "$(field "$out/fresh" peak_rss_kb)"
line "peak memory, 10,000 - 1,000 (KB) / 10 MB" "$grown" 10240 "$(ratio "$grown" 10240)" 1
late=0
for r in small fresh warm million; do
  [[ -f "$out/$r" ]] || continue
  late=$(awk -v a="$late" -v b="$(field "$out/$r" max_late_ms)" 'BEGIN {print (b > a ? b : a)}')
done
line "longest lateness of the 1 ms timer (ms) / 16" "$late" 16 "$(ratio "$late" 16)" 1
# Lateness far above the thread's own work between two ticks is time spent waiting for a core.
printf "  %-58s %10s %10s\n" "10,000 fresh: ticks late > 16 ms; longest own work (ms)" "$(field "$out/fresh" late_ticks)" \
  "$(field "$out/fresh" max_busy_ms)"
loaders=$(field "$out/fresh" max_loader_threads)
line "loader threads / 2 × cores" "$loaders" $((2 * cores)) "$(ratio "$loaders" $((2 * cores)))" 1
printf "  %-58s %10s\n" "threads of the process at most" "$(field "$out/fresh" max_threads)"
if command -v strace >/dev/null 2>&1; then
  rm -rf "$out/db-small"
  syncs=$(cd "$out" && QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=fsync,fdatasync -o "$out/strace" "$driver" "$data/small" "$out/db-small" \
    >/dev/null 2>&1 && grep -c 'sync(' "$out/strace" || echo "?")
  printf "  %-58s %10s\n" "fsync + fdatasync calls, 1,000 pictures (none per .qzi)" "$syncs"
fi
