#!/usr/bin/env bash
# Times `k5img op` for the point tone, histogram, mirror and quarter-turn operations beside libvips and
# ImageMagick 6 doing the same job, whole process, PPM to PPM, on a 24 MP (6000 × 4000) and a 1 MP
# (1000 × 1000) 24-bit picture, on one core (--threads 1, VIPS_CONCURRENCY=1, MAGICK_THREAD_LIMIT=1)
# and on all. Prints the ratios ours/tool, checks that Negate, Mirror and Rotate90 give the tools'
# bytes, reports our peak memory against source plane + result plane + 32 MiB and the 24 MP time
# against 30 × the 1 MP time, then runs the routines in memory (operations_frame_bench). Everything
# goes to bench/results/operations_frame.txt, headed by the machine's load.
#
#   bench/operations_frame.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 5). The files live in /dev/shm
# where it exists, so the disk is out of the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
out=bench/results/operations_frame.txt
k5img="$build/tools/k5img"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$build/bench/operations_frame_bench" ]] ||
  { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# A picture with both smooth runs and noise, so that the histogram has a shape.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
for name, w, h in (("24mp", 6000, 4000), ("1mp", 1000, 1000)):
    noise = os.urandom(w * h * 3)
    rows = []
    for y in range(h):
        base = (y * 255) // (h - 1)
        table = bytes(v // 4 + base * 3 // 4 for v in range(256))
        row = bytearray(noise[y * w * 3:(y + 1) * w * 3])
        row[0::3] = bytes(row[0::3]).translate(table)
        row[1::3] = bytes(row[1::3]).translate(table)
        rows.append(bytes(row))
    with open(f"{work}/{name}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(b"".join(rows))
PY

# Seconds of the best of `runs` runs; the peak resident memory of the last one goes to $work/rss.
best_of() {
  python3 - "$runs" "$work/rss" "$@" <<'PY'
import resource, subprocess, sys, time
runs, rss_file, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
open(rss_file, "w").write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
print(f"{best:.4f}")
PY
}

# The samples of two PNM files equal (headers may differ).
same_pixels() {
  python3 - "$1" "$2" <<'PY'
import sys
def pixels(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace(): i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""): i += 1
            continue
        j = i
        while not data[j:j + 1].isspace(): j += 1
        fields.append(data[i:j]); i = j
    return fields[:4], data[i + 1:]
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
sys.exit(0 if a[0][1:] == b[0][1:] and a[1] == b[1] else 1)
PY
}

# name | our operation and fields | vips arguments (IN OUT stand in) | ImageMagick options | bytes checked
cases=(
  "Negate|Negate|invert IN OUT|-negate|yes"
  "Mirror left-right|Mirror 1|flip IN OUT horizontal|-flop|yes"
  "Mirror top-bottom|Mirror 0|flip IN OUT vertical|-flip|yes"
  "Rotate90 clockwise|Rotate90 1|rot IN OUT d90|-rotate 90|yes"
  "Rotate90 counter|Rotate90 0|rot IN OUT d270|-rotate -90|yes"
  "Histogram Equalization|Histogram Equalization 0 255|hist_equal IN OUT|-equalize|no"
  "Grayscale|Grayscale|colourspace IN OUT b-w|-colorspace Gray|no"
  "Threshold|Threshold 128|relational_const IN OUT more 128|-threshold 50%|no"
  "Brightness|Brightness 20|linear IN OUT 1 30 --uchar|-brightness-contrast 20x0|no"
  "Contrast|Contrast 30|linear --uchar IN OUT 1.3 -- -38|-brightness-contrast 0x30|no"
  "Gamma|Gamma Adjustment 2.2|gamma IN OUT|-gamma 2.2|no"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$work/table.txt"
: > "$table"
notes="$work/notes.txt"
: > "$notes"
for size in 24mp 1mp; do
  in="$work/$size.ppm"
  for cores in one all; do
    if [[ $cores == one ]]; then
      ours_opt=(--threads 1); vips_env=(env VIPS_CONCURRENCY=1); im_env=(env MAGICK_THREAD_LIMIT=1)
    else
      ours_opt=(); vips_env=(env); im_env=(env)
    fi
    for c in "${cases[@]}"; do
      IFS='|' read -r label op vipsargs imopts check <<<"$c"
      read -r -a opwords <<<"$op"
      # Operation names of two words (Histogram Equalization, Gamma Adjustment) stay one argument.
      case "${opwords[0]}" in
        Histogram|Gamma) opargs=("${opwords[0]} ${opwords[1]}" "${opwords[@]:2}") ;;
        *) opargs=("${opwords[@]}") ;;
      esac
      read -r -a vipswords <<<"${vipsargs//IN/$in}"
      vipswords=("${vipswords[@]//OUT/$work/vips.ppm}")
      read -r -a imwords <<<"$imopts"
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/ours.ppm" "${opargs[@]}")
      rss=$(cat "$work/rss")
      t_vips=$(best_of "${vips_env[@]}" vips "${vipswords[@]}")
      t_im=$(best_of "${im_env[@]}" convert-im6.q16 "$in" "${imwords[@]}" "$work/im.ppm")
      same="-"
      if [[ $check == yes ]]; then
        same_vips=no; same_im=no
        same_pixels "$work/ours.ppm" "$work/vips.ppm" && same_vips=yes
        same_pixels "$work/ours.ppm" "$work/im.ppm" && same_im=yes
        same="$same_vips/$same_im"
      fi
      echo "$size|$cores|$label|$t_ours|$t_vips|$t_im|$same|$rss" >> "$table"
    done
  done
done

{
  echo "Operations through k5img op beside libvips $(vips --version | cut -d- -f2) and ImageMagick 6, whole process, PPM to PPM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$table" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
plane = 6000 * 4000 * 3
bound = (2 * plane + 32 * 2**20) / 2**20
print()
print(f"{'size':5} {'cores':5} {'operation':24} {'ours':>8} {'vips':>8} {'IM6':>8} {'ours/vips':>9} {'ours/IM6':>8} {'same bytes':>10} {'peak MiB':>8}")
worst = {}
for size, cores, label, o, v, i, same, rss in rows:
    o, v, i = float(o), float(v), float(i)
    print(f"{size:5} {cores:5} {label:24} {o*1000:6.0f}ms {v*1000:6.0f}ms {i*1000:6.0f}ms {o/v:9.2f} {o/i:8.2f} {same:>10} {int(rss)/1024:8.0f}")
print()
ours = {(s, c, l): float(o) for s, c, l, o, *_ in rows}
print("24 MP against 1 MP (goal: within 30 x):")
for (s, c, l), o in ours.items():
    if s == "24mp":
        print(f"  {l:24} {'one core' if c == 'one' else 'all cores':9}: {o / ours[('1mp', c, l)]:5.1f} x")
peak = max(int(r[7]) for r in rows if r[0] == "24mp") / 1024
print(f"peak memory at 24 MP: {peak:.0f} MiB (goal: source plane + result plane + 32 MiB = {bound:.0f} MiB)")
PY
  echo
  echo "The routines in memory (Google Benchmark; size 0: 24 MP, 1: 1 MP; threads 0: every core)"
  "$build/bench/operations_frame_bench" --benchmark_min_time=0.3 2>/dev/null
} | tee "$out"
