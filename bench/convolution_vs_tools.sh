#!/usr/bin/env bash
# Times the convolution step of the kernel operations on a 6000 × 4000 24-bit image beside libvips
# (`vips conv` with the same integer kernels) and ImageMagick 6 (`-convolve`), prints the ratios and
# keeps the output in bench/results/convolution.txt. Then runs the seed-fill benchmark.
#
#   bench/convolution_vs_tools.sh [build folder]
#
# Our figure is the convolution in memory on every core (Google Benchmark, best of its runs); the
# outside tools' figures are the best of five wall-clock runs of the whole command, which includes
# reading the image and writing the result (vips works on its own mapped format, so little of its
# time is the reading). The files live in /dev/shm where it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/convolution.txt
# In memory where the machine allows, so the outside tools lose little time to the disk.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$build/bench/convolution_bench" ]] || { echo "build the benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

{ printf 'P6\n6000 4000\n255\n'; head -c 72000000 /dev/urandom; } > "$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.v"
printf '3 3 28 0\n-1 -1 -1\n-1 36 -1\n-1 -1 -1\n' > "$work/k3.mat"
printf '5 5 25 0\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n' > "$work/k5.mat"

best_of() {  # best wall time in seconds of five runs of the command
  local best=""
  for _ in 1 2 3 4 5; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(python3 -c "print($end - $start)")
    if [[ -z "$best" ]] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then best=$t; fi
  done
  echo "$best"
}

"$build/bench/convolution_bench" --benchmark_format=json --benchmark_out="$work/ours.json" \
  --benchmark_out_format=json >/dev/null
ours() {  # milliseconds of one benchmark run
  python3 - "$work/ours.json" "$1" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(min(r["real_time"] for r in runs if r["name"].startswith(sys.argv[2])))
PY
}

vips3=$(best_of vips conv "$work/in.v" "$work/out.v" "$work/k3.mat" --precision integer)
vips5=$(best_of vips conv "$work/in.v" "$work/out.v" "$work/k5.mat" --precision integer)
im3=$(best_of convert-im6.q16 "$work/in.ppm" -convolve "-1,-1,-1,-1,36,-1,-1,-1,-1" "$work/out.ppm")
im5=$(best_of convert-im6.q16 "$work/in.ppm" -convolve "$(python3 -c "print(','.join(['1'] * 25))")" "$work/out.ppm")

python3 - "$(ours BM_Convolution3x3/0)" "$(ours BM_Convolution3x3/1)" "$(ours BM_Convolution5x5/0)" \
  "$(ours BM_Convolution5x5/1)" "$vips3" "$vips5" "$im3" "$im5" "$(nproc)" <<'PY' | tee "$out"
import sys
o3, o3one, o5, o5one = (float(v) for v in sys.argv[1:5])
v3, v5, i3, i5 = (float(v) * 1000 for v in sys.argv[5:9])
print(f"Convolution of a 6000 x 4000 24-bit image, {sys.argv[9]} cores")
print(f"{'kernel':8} {'ours':>9} {'ours, 1 core':>13} {'vips conv':>10} {'IM6 -convolve':>14} {'ours/vips':>10} {'ours/IM6':>9}")
for name, o, one, v, i in (("3 x 3", o3, o3one, v3, i3), ("5 x 5", o5, o5one, v5, i5)):
    print(f"{name:8} {o:7.1f}ms {one:11.1f}ms {v:8.1f}ms {i:12.1f}ms {o / v:10.2f} {o / i:9.3f}")
PY
echo >> "$out"
"$build/bench/seed_fill_bench" --benchmark_min_time=0.5 2>/dev/null | tee -a "$out"
