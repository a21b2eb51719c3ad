#!/usr/bin/env bash
# The parameter canvases' operations on 6000 × 4000 24-bit pictures: the engine's whole push (what
# "perform" asks for) on one core and on all, and a 64 × 64 push into a bound picture, from
# special_operations_bench; beside them libvips on its own format doing the same job as a whole
# process (crop to 3000 × 2000, rotate 30° nearest neighbour, bandjoin, three extract_band,
# ifthenelse --blend) and ImageMagick's point-filtered SRT distortion, on one core and on all.
# Then the whole path a user waits for: the parameter canvas's Apply to the repaint of its previews
# through k5opw (its images loaded before), fastest of three processes, with its ratio to the outside
# tool's whole process on the same number of cores. Goals: all cores <= 0.5 x vips; one core <= 1.0 x
# vips and, for the rotation, <= 0.4 x ImageMagick.
#
#   bench/special_operations.sh [build folder]      (default: build)
#
# Everything goes to bench/results/special_operations.txt with the load before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/special_operations.txt
bin="$build/bench/special_operations_bench"
opw="$build/tools/k5opw"
[[ -x "$bin" && -x "$opw" ]] || { echo "build the benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

applyBest() {  # seconds of the fastest Apply of three k5opw processes: threads, then k5opw's arguments
  local threads=$1 b=999 t
  shift
  for _ in 1 2 3; do
    t=$("$opw" "$1" --threads "$threads" "${@:2}" --apply --times 2>/dev/null | awk '/^apply_ms/ {print $2 / 1000}')
    [[ -n "$t" ]] && (( $(echo "$t < $b" | bc) )) && b=$t
  done
  printf '%.3f' "$b"
}

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

declare -A vipsTime imTime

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
    vipsTime[crop$c]=$(best vips extract_area "$work/a.v" "$work/o.v" 1500 1000 3000 2000)
    vipsTime[rotate$c]=$(best vips similarity "$work/a.v" "$work/o.v" --angle 30 --interpolate nearest)
    vipsTime[combine$c]=$(best vips bandjoin "$work/m.v $work/m.v $work/m.v" "$work/o.v")
    vipsTime[split$c]=$(best sh -c "vips extract_band $work/a.v $work/r.v 0 && vips extract_band $work/a.v $work/g.v 1 && vips extract_band $work/a.v $work/b.v 2")
    vipsTime[merger$c]=$(best vips ifthenelse "$work/m.v" "$work/a.v" "$work/z.v" "$work/o.v" --blend)
    imTime[rotate$c]=$(best convert-im6.q16 "$work/a.ppm" -filter point -distort SRT 30 "$work/o.ppm")
    echo "  vips extract_area      ${vipsTime[crop$c]}"
    echo "  vips similarity 30     ${vipsTime[rotate$c]}"
    echo "  vips bandjoin          ${vipsTime[combine$c]}"
    echo "  vips 3x extract_band   ${vipsTime[split$c]}"
    echo "  vips ifthenelse blend  ${vipsTime[merger$c]}"
    echo "  im6 distort SRT 30     ${imTime[rotate$c]}"
  done
  unset VIPS_CONCURRENCY MAGICK_THREAD_LIMIT
  rm -f "$work"/o.v "$work"/o.ppm "$work"/[rgb].v
  echo "## whole path: k5opw Apply to the previews' repaint (seconds, fastest of 3), ratio to vips (and ImageMagick)"
  a="$work/a.ppm" blank=6000x4000
  for c in 0 1; do
    threads=$([[ $c == 1 ]] && echo 1 || echo 0)
    echo "cores=$([[ $c == 1 ]] && echo 1 || echo all)"
    t=$(applyBest "$threads" cropper --image source="$a" --image dest=3000x2000 --text x=1500 --text y=1000)
    echo "  crop 3000x2000   $t  x vips $(ratio "$t" "${vipsTime[crop$c]}")"
    t=$(applyBest "$threads" rotate --image source="$a" --image dest=$blank --text angle=30)
    echo "  rotate 30        $t  x vips $(ratio "$t" "${vipsTime[rotate$c]}")  x im6 $(ratio "$t" "${imTime[rotate$c]}")"
    t=$(applyBest "$threads" combineChannels --image red="$a" --image green="$a" --image blue="$a" --image dest=$blank)
    echo "  combine          $t  x vips $(ratio "$t" "${vipsTime[combine$c]}")"
    t=$(applyBest "$threads" splitChannels --image source="$a" --image red=$blank --image green=$blank --image blue=$blank)
    echo "  split            $t  x vips $(ratio "$t" "${vipsTime[split$c]}")"
    t=$(applyBest "$threads" merger --image white="$a" --image black=$blank --image control="$a" --image dest=$blank)
    echo "  merger           $t  x vips $(ratio "$t" "${vipsTime[merger$c]}")"
  done
  echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out"
