#!/usr/bin/env bash
# The slideshow on 10 distinct camera-like pictures of 6000 × 4000 (a scene plus noise, cjpeg
# -quality 90): slideshow_bench offscreen and on a real X server (Xvfb, no window manager), each
# free and on one core (taskset -c 0), one after the other, with the machine's load.
#
#   bench/slideshow.sh [build folder]
#
# Pictures are made once in ${K5_BENCH_DATA:-/tmp/k5-bench}/slideshow. Keeps the figures in
# bench/results/slideshow.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bench="$(pwd)/$build/bench/slideshow_bench"
k5img="$(pwd)/$build/tools/k5img"
result=bench/results/slideshow.txt
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16; else im=/usr/bin/convert; fi
for tool in "$bench" "$k5img" cjpeg "$im" taskset; do
  command -v "$tool" >/dev/null 2>&1 || { echo "slideshow: $tool is missing" >&2; exit 1; }
done
data="${K5_BENCH_DATA:-/tmp/k5-bench}/slideshow"
if [[ ! -f "$data/done" ]]; then
  mkdir -p "$data"
  seq 0 9 | xargs -P 3 -I{} sh -c \
    "$im -size 1500x1000 -seed \$(({} + 200)) plasma:fractal -resize '6000x4000!' -blur 0x2 -seed \$(({} + 1200)) \
     -attenuate 0.35 +noise Gaussian -depth 8 ppm:- | cjpeg -quality 90 > $data/s\$(printf %02d {}).jpg"
  touch "$data/done"
fi
files=("$data"/s*.jpg)

tmp=$(mktemp -d)
xvfb=
cleanup() { [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
{
  echo "Slideshow of ${#files[@]} pictures of 6000x4000 ($(du -sh "$data" | cut -f1) of JPEG), $(nproc) cores," \
    "$(date -u '+%Y-%m-%d %H:%M UTC'), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for cores in free one; do
    pin=(); [[ $cores == one ]] && pin=(taskset -c 0)
    echo; echo "== offscreen, $cores"
    QT_QPA_PLATFORM=offscreen "${pin[@]}" "$bench" "$k5img" "${files[@]}" 2>/dev/null
  done
  if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [[ -s "$tmp/display" ]] && break; sleep 0.1; done
    for cores in free one; do
      pin=(); [[ $cores == one ]] && pin=(taskset -c 0)
      echo; echo "== Xvfb, $cores"
      DISPLAY=":$(cat "$tmp/display")" QT_QPA_PLATFORM=xcb "${pin[@]}" "$bench" "$k5img" "${files[@]}" 2>/dev/null
    done
  else
    echo "(no Xvfb: the X server runs are left out)"
  fi
  echo; echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$result"
