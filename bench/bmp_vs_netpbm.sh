#!/usr/bin/env bash
# Loading and saving a 6000 × 4000 24-bit BMP through k5img beside netpbm's bmptopnm and ppmtobmp on
# the same file, and conv24to8 beside ImageMagick's "-colors 256 +dither" on the same photo-like
# picture. Each pair runs alternately in one run; the figures are medians of wall-clock time (the cpu
# ratio compares user + system time), with k5img's peak memory against the size of the picture's plane.
#
#   bench/bmp_vs_netpbm.sh [BUILD_DIR] [RUNS]        (defaults: build, 5)
#
# Rows: load (k5img info, bmptopnm to /dev/null); BMP -> PPM (k5img convert, bmptopnm to a file);
# BMP -> BMP (k5img convert, bmptopnm | ppmtobmp); save (k5img's BMP -> BMP less its load, ppmtobmp
# from a PPM file).
# Targets: k5img at most 1.5 × netpbm's time, peak memory at most 2.5 × the plane, conv24to8 at most
# ImageMagick's time.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
k5img="$build/tools/k5img"
conv="$build/bench/k5_conv24to8_bench"
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$k5img" "$conv" bmptopnm ppmtobmp "$im" /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bmp_vs_netpbm: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=6000
height=4000
plane=$((width * height * 3))

# A photo-like picture: a seeded plasma fractal, enlarged so that it has a photo's smooth gradients
# and a great many colours.
"$im" -seed 7 -size 1500x1000 plasma:fractal -resize "${width}x${height}!" -depth 8 "ppm:$work/photo.ppm"
ppmtobmp -bpp 24 "$work/photo.ppm" >"$work/photo.bmp" 2>/dev/null

# run NAME COMMAND: one timed run; appends "wall-seconds kilobytes cpu-seconds" to $work/NAME.
run() {
  local name=$1 command=$2
  /usr/bin/time -f "%e %M %U %S" -o "$work/last" sh -c "$command" >/dev/null 2>&1 || {
    echo "bmp_vs_netpbm: failed: $command" >&2
    exit 1
  }
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$work/last" >>"$work/$name"
}
median() { awk '{print $1}' "$work/$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
cpu() { awk '{print $3}' "$work/$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
peak() { awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}' "$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

for ((i = 0; i < runs; i++)); do
  run k5load "$k5img info $work/photo.bmp"
  run netpbmload "bmptopnm $work/photo.bmp >/dev/null"
  run k5ppm "$k5img convert $work/photo.bmp $work/k5.ppm"
  run netpbmppm "bmptopnm $work/photo.bmp >$work/netpbm.ppm"
  run k5both "$k5img convert $work/photo.bmp $work/k5.bmp"
  run netpbmboth "bmptopnm $work/photo.bmp | ppmtobmp -bpp 24 >$work/netpbm.bmp"
  run netpbmsave "ppmtobmp -bpp 24 $work/photo.ppm >$work/netpbm-save.bmp"
  run k5conv "$conv $work/photo.ppm $work/k5-256.ppm >>$work/conv-inside"
  run imconv "$im $work/photo.ppm +dither -colors 256 ppm:$work/im-256.ppm"
done

# The same pictures, or the figures mean nothing.
cmp -s "$work/k5.ppm" "$work/netpbm.ppm" || { echo "bmp_vs_netpbm: k5img and bmptopnm read different pixels" >&2; exit 1; }
cmp -s <(tail -c +55 "$work/k5.bmp") <(tail -c +55 "$work/netpbm.bmp") ||
  { echo "bmp_vs_netpbm: k5img and ppmtobmp wrote different pixels" >&2; exit 1; }

k5save=$(awk -v a="$(median k5both)" -v b="$(median k5load)" 'BEGIN {printf "%.2f", a - b}')
k5conv=$(median k5conv) imconv=$(median imconv)
inside=$(awk '{print $3}' "$work/conv-inside" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')

echo "BMP ${width} x ${height} x 24 ($plane bytes of plane), $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)," \
  "median of $runs runs, $(date -u +%Y-%m-%d)"
printf '%-34s %10s %10s %8s %12s\n' "" "k5img" "netpbm" "ratio" "cpu ratio"
for pair in "load:k5load:netpbmload" "BMP -> PPM:k5ppm:netpbmppm" \
  "BMP -> BMP (load and save):k5both:netpbmboth"; do
  IFS=: read -r label ours theirs <<<"$pair"
  printf '%-34s %9ss %9ss %8s %12s   (target <= 1.5)\n' "$label" "$(median "$ours")" "$(median "$theirs")" \
    "$(ratio "$(median "$ours")" "$(median "$theirs")")" "$(ratio "$(cpu "$ours")" "$(cpu "$theirs")")"
done
printf '%-34s %9ss %9ss %8s\n' "save" "$k5save" "$(median netpbmsave)" "$(ratio "$k5save" "$(median netpbmsave)")"
for name in k5load k5ppm k5both; do
  kb=$(peak $name)
  label=$(case $name in k5load) echo "load" ;; k5ppm) echo "BMP -> PPM" ;; *) echo "BMP -> BMP" ;; esac)
  printf '%-34s %8s MB = %s x plane   (target <= 2.5)\n' "k5img peak memory, $label" "$((kb / 1024))" \
    "$(awk -v k="$kb" -v p="$plane" 'BEGIN {printf "%.2f", k * 1024 / p}')"
done
echo
echo "conv24to8 of the photo-like picture, 256 colours, no dither (whole programs: read PPM, reduce, write PPM)"
printf '%-34s %10s %10s %8s %12s\n' "" "k5" "ImageMagick" "ratio" "cpu ratio"
printf '%-34s %9ss %9ss %8s %12s   (target <= 1.0)\n' "reduce to 256 colours" "$k5conv" "$imconv" \
  "$(ratio "$k5conv" "$imconv")" "$(ratio "$(cpu k5conv)" "$(cpu imconv)")"
printf '%-34s %9ss\n' "conv24to8 itself" "$inside"
