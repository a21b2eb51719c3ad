#!/usr/bin/env bash
# Lossless JPEG, side by side with libjpeg-tools' `jpeg`: decode and encode of a 6000 × 4000 16-bit
# grey picture and a 48-bit colour one, same files and settings; prints the times, their ratio
# (ours / jpeg, lower is better) and the sizes of the files. Our side is the reader and the writer
# entry as a load and a save run them (bench/ljpeg_bench), the writer with its fsync.
#
#   bench/ljpeg.sh [BUILD_DIR] [WORK_DIR]      (defaults: build, /tmp/k5-ljpeg-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="${2:-/tmp/k5-ljpeg-bench}"
ours="$build/bench/ljpeg_bench"
runs="${K5_BENCH_RUNS:-2}"
[[ -x "$ours" ]] || { echo "no $ours: build first (K5_BUILD_DIR=$build scripts/build)" >&2; exit 1; }
command -v jpeg >/dev/null || { echo "libjpeg-tools' jpeg is missing (scripts/setup --test)" >&2; exit 1; }
mkdir -p "$work"

# A photograph-like picture: a seeded plasma fractal, softened, in 16 bits a sample.
if [[ ! -s "$work/colour48.ppm" ]]; then
  convert-im6.q16 -seed 7 -size 6000x4000 plasma:fractal -blur 0x1 -depth 16 "$work/colour48.ppm"
fi
if [[ ! -s "$work/grey16.pgm" ]]; then
  convert-im6.q16 "$work/colour48.ppm" -colorspace gray -depth 16 "$work/grey16.pgm"
fi
# The grey picture as three equal channels: the same work as our writer does for a grey image.
if [[ ! -s "$work/grey16rgb.ppm" ]]; then
  convert-im6.q16 "$work/grey16.pgm" -depth 16 -type TrueColor "$work/grey16rgb.ppm"
fi

# Best wall time of $runs runs, in seconds.
best() {
  local t b=""
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f %e -o "$work/.time" "$@" >/dev/null 2>&1
    t=$(tail -n 1 "$work/.time")
    if [[ -z "$b" ]] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
size() { stat -c %s "$1"; }
row() {  # what, our time, jpeg's time, our size, jpeg's size
  awk -v w="$1" -v a="$2" -v b="$3" -v sa="$4" -v sb="$5" 'BEGIN {
    printf "%-44s %7.2fs %7.2fs %6.2f", w, a, b, (b > 0 ? a / b : 0)
    if (sa != "") printf "  %11d %11d %+.4f%%", sa, sb, (sb > 0 ? (sa - sb) * 100 / sb : 0)
    printf "\n" }'
}

echo "Lossless JPEG, 6000 x 4000, best of $runs runs ($(date -u +%Y-%m-%d), $(nproc) CPUs, $(uname -m))"
printf "%-44s %8s %8s %6s  %11s %11s %s\n" "case" "ours" "jpeg" "ratio" "our bytes" "its bytes" "size"

for pic in grey16.pgm colour48.ppm; do
  in="$work/$pic"
  name="${pic%%.*}"
  # Its files, read by both: the outputs must be the same samples.
  jpeg -p -c -h "$in" "$work/$name.jpeg.jpg" >/dev/null 2>&1
  a=$(best "$ours" decode "$work/$name.jpeg.jpg" "$work/$name.ours.pnm")
  b=$(best jpeg -c "$work/$name.jpeg.jpg" "$work/$name.jpeg.pnm")
  cmp -s "$work/$name.ours.pnm" "$work/$name.jpeg.pnm" || { echo "decoded $name differs" >&2; exit 1; }
  row "decode $name (its file, optimal tables)" "$a" "$b" "" ""

  for mode in standard optimal; do
    opt=""; hflag=""
    if [[ $mode == optimal ]]; then opt=optimize; hflag=-h; fi
    if [[ $name == grey16 ]]; then
      # Our writer writes every image as three components; the codec itself also codes one.
      a=$(best "$ours" encode "$in" "$work/$name.ours1.$mode.jpg" $opt one)
      b=$(best jpeg -p -c $hflag "$in" "$work/$name.jpeg.$mode.jpg")
      row "encode $name one component, $mode" "$a" "$b" "$(size "$work/$name.ours1.$mode.jpg")" "$(size "$work/$name.jpeg.$mode.jpg")"
      a=$(best "$ours" encode "$in" "$work/$name.ours.$mode.jpg" $opt)
      b=$(best jpeg -p -c $hflag "$work/grey16rgb.ppm" "$work/$name.jpeg3.$mode.jpg")
      row "encode $name as the writer does (3 equal)" "$a" "$b" "$(size "$work/$name.ours.$mode.jpg")" "$(size "$work/$name.jpeg3.$mode.jpg")"
      row "  the same, beside its one-component file" "$a" "$(best jpeg -p -c $hflag "$in" "$work/$name.jpeg.$mode.jpg")" \
        "$(size "$work/$name.ours.$mode.jpg")" "$(size "$work/$name.jpeg.$mode.jpg")"
    else
      a=$(best "$ours" encode "$in" "$work/$name.ours.$mode.jpg" $opt)
      b=$(best jpeg -p -c $hflag "$in" "$work/$name.jpeg.$mode.jpg")
      row "encode $name, $mode" "$a" "$b" "$(size "$work/$name.ours.$mode.jpg")" "$(size "$work/$name.jpeg.$mode.jpg")"
    fi
    # Our files decode with its reader to the picture we were given.
    jpeg -c "$work/$name.ours.$mode.jpg" "$work/$name.check.pnm" >/dev/null 2>&1
    if [[ $name == grey16 ]]; then
      cmp -s "$work/$name.check.pnm" "$work/grey16rgb.ppm" || { echo "our $name file decodes differently" >&2; exit 1; }
    else
      cmp -s "$work/$name.check.pnm" "$in" || { echo "our $name file decodes differently" >&2; exit 1; }
    fi
  done
  a=$(best "$ours" decode "$work/$name.ours.optimal.jpg" "$work/$name.ours2.pnm")
  b=$(best jpeg -c "$work/$name.ours.optimal.jpg" "$work/$name.jpeg2.pnm")
  row "decode $name (our file, optimal tables)" "$a" "$b" "" ""
done
