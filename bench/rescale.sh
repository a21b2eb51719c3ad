#!/usr/bin/env bash
# Times `k5img rescale` beside libvips and ImageMagick 6 doing the same job, whole process, PPM to PPM:
# 6000 × 4000 to 3000 × 2000 (box averaging: vips resize 0.5 and vips reduce 2 2, ImageMagick's Box
# filter) and 1000 × 1000 to 2000 × 2000 (linear: vips resize 2 --kernel linear, ImageMagick's Triangle
# filter), on all cores and on one (--threads 1, VIPS_CONCURRENCY=1, -limit thread 1). Prints the
# medians, the ratios against the goals, our peak memory at 24 MP against the source plane, twice the
# result plane and 16 MiB above the process's own floor, then the resampler in memory beside the plain
# transcription of its rules (rescale_bench), and Rescale in the window to the new editor's first paint
# (rescale_window_bench). Everything goes to bench/results/rescale.txt, headed by
# the machine's load.
#
#   bench/rescale.sh [build folder] [runs]
#
# Each figure is the median of `runs` runs (default 5). The files live in /dev/shm where it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
result=bench/results/rescale.txt
k5img="$build/tools/k5img"
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
bench=rescale
source bench/timing.sh

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$build/bench/rescale_bench" && -x "$build/bench/rescale_window_bench" ]] ||
  { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

python3 - "$out" <<'PY'
import os, sys
out = sys.argv[1]
for name, w, h in (("24mp", 6000, 4000), ("1mp", 1000, 1000), ("tiny", 4, 4)):
    with open(f"{out}/{name}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(os.urandom(w * h * 3))
PY

# case NAME COMMAND...: `runs` timed runs of one command line.
case_() {
  local name=$1 command=$2
  : >"$out/$name"
  for ((i = 0; i < runs; i++)); do timed_run "$name" "$command"; done
}

IM=convert-im6.q16
for cores in all one; do
  if [[ $cores == one ]]; then t="--threads 1"; v="VIPS_CONCURRENCY=1"; m="-limit thread 1"; else t=""; v=""; m=""; fi
  case_ "ours24_$cores" "$k5img rescale $t $out/24mp.ppm $out/o.ppm 3000 2000"
  case_ "resize24_$cores" "$v vips resize $out/24mp.ppm $out/o.ppm 0.5"
  case_ "reduce24_$cores" "$v vips reduce $out/24mp.ppm $out/o.ppm 2 2"
  case_ "im24_$cores" "$IM $m $out/24mp.ppm -filter Box -resize 3000x2000! $out/o.ppm"
  case_ "ours1_$cores" "$k5img rescale $t $out/1mp.ppm $out/o.ppm 2000 2000"
  case_ "resize1_$cores" "$v vips resize $out/1mp.ppm $out/o.ppm 2 --kernel linear"
  case_ "im1_$cores" "$IM $m $out/1mp.ppm -filter Triangle -resize 2000x2000! $out/o.ppm"
done
case_ floor "$k5img rescale $out/tiny.ppm $out/o.ppm 2 2"

{
  echo "# bench/rescale.sh, $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, medians of $runs"
  echo "whole process, PPM to PPM (ms)"
  printf "%-34s %9s %9s %9s %9s\n" case ours vips "vips 2nd" IM6
  for cores in all one; do
    printf "%-34s %9s %9s %9s %9s\n" "6000x4000 -> 3000x2000, $cores core$([[ $cores == all ]] && echo s)" "$(column ours24_$cores 1)" \
      "$(column resize24_$cores 1)" "$(column reduce24_$cores 1)" "$(column im24_$cores 1)"
    printf "%-34s %9s %9s %9s %9s\n" "1000x1000 -> 2000x2000, $cores core$([[ $cores == all ]] && echo s)" "$(column ours1_$cores 1)" \
      "$(column resize1_$cores 1)" "-" "$(column im1_$cores 1)"
  done
  echo "ratios (ours / tool)"
  goal() {  # label ours tool goal
    local r
    r=$(ratio "$(column "$2" 1)" "$(column "$3" 1)")
    printf "  %-44s %7s   goal <= %-4s %s\n" "$1" "$r" "$4" "$(verdict "$r" "$4")"
  }
  goal "24 -> 6 all cores / vips resize" ours24_all resize24_all 0.7
  goal "24 -> 6 all cores / vips reduce" ours24_all reduce24_all 0.7
  goal "24 -> 6 all cores / IM6 Box" ours24_all im24_all 0.4
  goal "24 -> 6 one core / vips resize" ours24_one resize24_one 0.8
  goal "24 -> 6 one core / vips reduce" ours24_one reduce24_one 0.8
  goal "24 -> 6 one core / IM6 Box" ours24_one im24_one 0.5
  goal "1 -> 4 all cores / vips resize linear" ours1_all resize1_all 0.7
  goal "1 -> 4 all cores / IM6 Triangle" ours1_all im1_all 0.7
  goal "1 -> 4 one core / vips resize linear" ours1_one resize1_one 0.8
  goal "1 -> 4 one core / IM6 Triangle" ours1_one im1_one 0.8
  floor_kb=$(peak floor)
  peak_kb=$(peak ours24_all)
  bound_kb=$((floor_kb + (6000 * 4000 * 3 + 2 * 3000 * 2000 * 3) / 1024 + 16 * 1024))
  echo "peak memory at 24 MP: $((peak_kb / 1024)) MiB; goal: the process's floor $((floor_kb / 1024)) MiB + source + 2 x result + 16 MiB = $((bound_kb / 1024)) MiB: $(
    if ((peak_kb <= bound_kb)); then echo ok; else echo MISSED; fi)"
  echo
  echo "in memory (rescale_bench: smoothRescale/case/threads, 0 = all; case 0 is 24 -> 6, 1 is 1 -> 4)"
  "$build/bench/rescale_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E "^BM_"
  echo
  "$build/bench/rescale_window_bench" "$runs" "$k5img" 2>/dev/null
} | tee -a "$result"
