#!/usr/bin/env bash
# The parameter canvases' operations on 6000 × 4000 24-bit pictures: the engine's whole push (what
# "perform" asks for) on one core and on all, and a 64 × 64 push into a bound picture, from
# special_operations_bench; beside them libvips on its own format doing the same job as a whole
# process (crop to 3000 × 2000, rotate 30° nearest neighbour, bandjoin, three extract_band,
# ifthenelse --blend) and ImageMagick's point-filtered SRT distortion, on one core and on all.
# The engine figures are in memory: the canvases' Apply-to-repaint path through k5opw is not in it.
#
#   bench/special_operations.sh [build folder]      (default: build)
#
# Everything goes to bench/results/special_operations.txt with the load before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/special_operations.txt
bin="$build/bench/special_operations_bench"
[[ -x "$bin" ]] || { echo "build the benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # seconds of the fastest of three runs of "$@"
  local b=999 t s e
  for _ in 1 2 3; do
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc); (( $(echo "$t < $b" | bc) )) && b=$t
  done
  printf '%.3f' "$b"
}

vips black "$work/z.v" 6000 4000 --bands 3
vips gaussnoise "$work/n.v" 6000 4000
vips bandjoin "$work/n.v $work/n.v $work/n.v" "$work/n3.v"
vips cast "$work/n3.v" "$work/a.v" uchar
vips extract_band "$work/a.v" "$work/m.v" 0
vips copy "$work/a.v" "$work/a.ppm"

{
  echo "# special_operations $(date -u +%FT%TZ) load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "## engine, in memory (seconds; 64x64 push in ms)"
  "$bin"
  echo "## outside tools, whole process (seconds, fastest of 3): all cores / one core"
  for c in 0 1; do
    if [[ $c == 1 ]]; then export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1; else unset VIPS_CONCURRENCY MAGICK_THREAD_LIMIT; fi
    echo "cores=$([[ $c == 1 ]] && echo 1 || echo all)"
    echo "  vips extract_area      $(best vips extract_area "$work/a.v" "$work/o.v" 1500 1000 3000 2000)"
    echo "  vips similarity 30     $(best vips similarity "$work/a.v" "$work/o.v" --angle 30 --interpolate nearest)"
    echo "  vips bandjoin          $(best vips bandjoin "$work/m.v $work/m.v $work/m.v" "$work/o.v")"
    echo "  vips 3x extract_band   $(best sh -c "vips extract_band $work/a.v $work/r.v 0 && vips extract_band $work/a.v $work/g.v 1 && vips extract_band $work/a.v $work/b.v 2")"
    echo "  vips ifthenelse blend  $(best vips ifthenelse "$work/m.v" "$work/a.v" "$work/z.v" "$work/o.v" --blend)"
    echo "  im6 distort SRT 30     $(best convert-im6.q16 "$work/a.ppm" -filter point -distort SRT 30 "$work/o.ppm")"
  done
  echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out"
