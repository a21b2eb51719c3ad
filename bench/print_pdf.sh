#!/usr/bin/env bash
# Printing into a PDF file, whole process: k5print (the print job's own steps: our readers, the
# printed size on a 2550 × 3450 pel page, the picture brought down to that size where it is larger,
# Qt's PDF engine) beside ImageMagick making one PDF of the same JPEG files, side by side in one run.
#
#   A: 100 camera-like pictures of 1200 × 800 (a scene plus noise, cjpeg -quality 90)
#   B: 5 of 6000 × 4000 (Debian's ImageMagick keeps at most 1 GiB of pixels, which sets the count)
#
#   k5print --page 2550x3450 out.pdf *.jpg        beside   convert-im6.q16 *.jpg PDFA:ref.pdf
#
# (Debian's ImageMagick policy refuses the "PDF" coder; "PDFA" writes the same pages.) img2pdf, which
# only wraps the JPEG files as they are, is printed as the size floor where it is installed.
#
# Goals: time <= 0.4 × convert's on all cores, <= 0.6 × with both on one core (taskset -c 0);
# bytes <= 1.5 × convert's on A and <= 0.5 × on B; peak memory on B <= 300 MB.
#
#   bench/print_pdf.sh [build folder]
#
# Figures are medians of three runs (B on one core: one run). Pictures are made once in
# ${K5_BENCH_DATA:-/tmp/k5-bench}/print. Prints the ratios and keeps them in bench/results/print.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
k5print="$(pwd)/$build/tools/k5print"
result=bench/results/print.txt
bench=print_pdf
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$k5print" cjpeg "$im" taskset /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "print_pdf: $tool is missing" >&2; exit 1; }
done
# shellcheck source=timing.sh
source bench/timing.sh
cores=$(nproc)
data="${K5_BENCH_DATA:-/tmp/k5-bench}/print"
out=$(mktemp -d /dev/shm/k5print.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT

make_set() {  # make_set NAME COUNT WIDTH HEIGHT
  local dir="$data/$1"
  [[ -f "$dir/done" ]] && return
  mkdir -p "$dir"
  seq 0 $(($2 - 1)) | xargs -P "$cores" -I{} sh -c \
    "$im -size $(($3 / 4))x$(($4 / 4)) -seed {} plasma:fractal -resize '$3x$4!' -blur 0x2 -seed \$(({} + 1000)) \
     -attenuate 0.35 +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 > $dir/p\$(printf %03d {}).jpg"
  touch "$dir/done"
}
make_set A 100 1200 800
make_set B 5 6000 4000

bytes() { stat -c %s "$1"; }
line() { printf "  %-40s %10s %10s %8s  goal <= %-5s %s\n" "$1" "$2" "$3" "$4" "$5" "$(verdict "$4" "$5")"; }

{
  echo "Printing to PDF: k5print beside $im (PDFA), $cores cores, load average $(cut -d' ' -f1 /proc/loadavg)," \
    "$(date -u '+%Y-%m-%d %H:%M UTC')"
  for set in A B; do
    files=("$data/$set"/p*.jpg)
    runs=3
    for ((r = 0; r < runs; r++)); do
      timed_run "k5-$set" "$k5print --page 2550x3450 $out/k5-$set.pdf ${files[*]}"
      timed_run "im-$set" "$im ${files[*]} PDFA:$out/im-$set.pdf"
    done
    one=$([[ $set == A ]] && echo 3 || echo 1)
    for ((r = 0; r < one; r++)); do
      timed_run "k5one-$set" "taskset -c 0 $k5print --page 2550x3450 $out/k5one-$set.pdf ${files[*]}"
      timed_run "imone-$set" "taskset -c 0 $im ${files[*]} PDFA:$out/imone-$set.pdf"
    done
    floor="-"
    if command -v img2pdf >/dev/null 2>&1; then
      img2pdf -o "$out/floor-$set.pdf" "${files[@]}" && floor=$(bytes "$out/floor-$set.pdf")
    fi
    k5=$(column "k5-$set" 1) imt=$(column "im-$set" 1) k5one=$(column "k5one-$set" 1) imone=$(column "imone-$set" 1)
    k5b=$(bytes "$out/k5-$set.pdf") imb=$(bytes "$out/im-$set.pdf")
    size_goal=$([[ $set == A ]] && echo 1.5 || echo 0.5)
    echo "Set $set: ${#files[@]} pictures of $([[ $set == A ]] && echo 1200x800 || echo 6000x4000)" \
      "($(du -sh "$data/$set" | cut -f1) of JPEG)                  k5print    convert    ratio"
    line "time, all cores (ms)" "$k5" "$imt" "$(ratio "$k5" "$imt")" 0.4
    line "time, one core (ms)" "$k5one" "$imone" "$(ratio "$k5one" "$imone")" 0.6
    line "bytes (img2pdf's floor: $floor)" "$k5b" "$imb" "$(ratio "$k5b" "$imb")" "$size_goal"
    printf "  %-40s %10s %10s\n" "cpu (ms)" "$(column "k5-$set" 3)" "$(column "im-$set" 3)"
    if [[ $set == B ]]; then
      rss=$(($(peak "k5-$set") / 1024))
      printf "  %-40s %10s %10s %8s  goal <= %-5s %s\n" "peak memory (MB)" "$rss" "$(($(peak "im-$set") / 1024))" "-" 300 \
        "$(verdict "$rss" 300)"
    else
      printf "  %-40s %10s %10s\n" "peak memory (MB)" "$(($(peak "k5-$set") / 1024))" "$(($(peak "im-$set") / 1024))"
    fi
  done
} | tee "$result"
