#!/usr/bin/env bash
# Times `k5img op` for the neighbourhood filters (convolutions, rank and morphology, the statistical
# range, the threshold filters) beside libvips and ImageMagick 6 doing the nearest job, whole process,
# PPM to PPM, on a 24 MP (6000 × 4000) and a 1 MP (1000 × 1000) 24-bit picture, on one core
# (--threads 1, VIPS_CONCURRENCY=1, MAGICK_THREAD_LIMIT=1) and on all. Prints the ratios ours/tool,
# our peak memory against source plane + result plane + 32 MiB (one plane more for the two-pass
# filters) and the 24 MP time against 30 × the 1 MP time; checks on grey pictures where our bytes
# equal the tools'; then runs the routines in memory (operations_neighbourhood_bench). Everything goes
# to bench/results/operations_neighbourhood.txt, headed by the machine's load.
#
#   bench/operations_neighbourhood.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 3; a command that takes more than
# 5 s runs once). The files live in /dev/shm where it exists, so the disk is out of the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
out=bench/results/operations_neighbourhood.txt
k5img="$build/tools/k5img"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$build/bench/operations_neighbourhood_bench" ]] ||
  { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# Colour pictures with smooth runs and noise; grey pictures (R = G = B) for the checks: a 23 × 17 one
# and a 640 × 480 one with flat patches, so that ties between equal greys are common.
python3 - "$work" <<'PY'
import os, random, sys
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
random.seed(5)
for name, w, h in (("grey23", 23, 17), ("grey640", 640, 480)):
    values = []
    for y in range(h):
        for x in range(w):
            values.append((x // 7 * 40 + y // 5 * 13) % 256 if (x // 7 + y // 5) % 3 == 0 else random.randrange(256))
    with open(f"{work}/{name}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(v for v in values for _ in range(3)))
PY

# The integer matrices of the convolutions for vips (width, height, scale, offset, then the rows).
printf '3 3 28 0\n-1 -1 -1\n-1 36 -1\n-1 -1 -1\n' > "$work/sharpen.mat"
printf '3 3 10 0\n1 1 1\n1 2 1\n1 1 1\n' > "$work/smooth.mat"
printf '5 5 32 0\n1 1 1 1 1\n1 1 1 1 1\n1 1 8 1 1\n1 1 1 1 1\n1 1 1 1 1\n' > "$work/blur5.mat"
printf '3 3 1 0\n0 -1 0\n-1 4 -1\n0 -1 0\n' > "$work/laplacian.mat"
blur5_im="5x5:1,1,1,1,1,1,1,1,1,1,1,1,8,1,1,1,1,1,1,1,1,1,1,1,1"

# Seconds of the best of `runs` runs; the peak resident memory of the last one goes to $work/rss.
best_of() {
  python3 - "$runs" "$work/rss" "$@" <<'PY'
import resource, subprocess, sys, time
runs, rss_file, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
    if t > 5:
        break
open(rss_file, "w").write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
print(f"{best:.4f}")
PY
}

# How many pixels of the first channel differ between two PNM files, leaving out a border of the
# given width, and by how much at most: "N of M (at most D)".
differing() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
def read(path):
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
    w, h = int(fields[1]), int(fields[2])
    channels = 3 if fields[0] == b"P6" else 1
    return w, h, channels, data[i + 1:]
k = int(sys.argv[3])
w, h, ca, a = read(sys.argv[1])
w2, h2, cb, b = read(sys.argv[2])
assert (w, h) == (w2, h2)
d = [abs(a[(y * w + x) * ca] - b[(y * w + x) * cb]) for y in range(k, h - k) for x in range(k, w - k)]
n = sum(1 for v in d if v)
print(f"{n} of {len(d)}" + (f" (at most {max(d)})" if n else ""))
PY
}

# name | our operation;fields | vips arguments (IN OUT stand in; - for none) | ImageMagick options (- for none) | planes
# The filters without an equivalent are set beside a 3 × 3 integer convolution of the same picture.
cases=(
  "Sharpen|Sharpen|conv IN OUT $work/sharpen.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:-1,-1,-1,-1,36,-1,-1,-1,-1|2"
  "Smooth|Smooth|conv IN OUT $work/smooth.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:1,1,1,1,2,1,1,1,1|2"
  "Blur 5|Blur;5;0|conv IN OUT $work/blur5.mat --precision integer|-define convolve:scale=! -morphology Convolve $blur5_im|2"
  "Sobel|Edge Detect (Sobel)|sobel IN OUT|-|2"
  "Minimum 3|Minimum;3|rank IN OUT 3 3 0|-statistic Minimum 3x3|2"
  "Minimum 5|Minimum;5|rank IN OUT 5 5 0|-statistic Minimum 5x5|2"
  "Maximum 3|Maximum;3|rank IN OUT 3 3 8|-statistic Maximum 3x3|2"
  "Maximum 5|Maximum;5|rank IN OUT 5 5 24|-statistic Maximum 5x5|2"
  "Median 3|Median;3|rank IN OUT 3 3 4|-statistic Median 3x3|2"
  "Median 5|Median;5|rank IN OUT 5 5 12|-statistic Median 5x5|2"
  "Opening 3|Opening;3|-|-morphology Close Square:1|3"
  "Closing 3|Closing;3|-|-morphology Open Square:1|3"
  "Range 3|Edge Detect (Range);3|-|-morphology Edge Square:1|2"
  "Enhance|Enhance;20|conv IN OUT $work/smooth.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:1,1,1,1,2,1,1,1,1|2"
  "Diffuse|Diffuse;20|conv IN OUT $work/smooth.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:1,1,1,1,2,1,1,1,1|2"
  "Proximity|Proximity|conv IN OUT $work/smooth.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:1,1,1,1,2,1,1,1,1|2"
  "Emphasis Body|Emphasis Body|conv IN OUT $work/smooth.mat --precision integer|-define convolve:scale=! -morphology Convolve 3x3:1,1,1,1,2,1,1,1,1|2"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$work/table.txt"
: > "$table"
for size in 24mp 1mp; do
  in="$work/$size.ppm"
  for cores in one all; do
    if [[ $cores == one ]]; then
      ours_opt=(--threads 1); vips_env=(env VIPS_CONCURRENCY=1); im_env=(env MAGICK_THREAD_LIMIT=1)
    else
      ours_opt=(); vips_env=(env); im_env=(env)
    fi
    for c in "${cases[@]}"; do
      IFS='|' read -r label op vipsargs imopts planes <<<"$c"
      IFS=';' read -r -a opargs <<<"$op"
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/ours.ppm" "${opargs[@]}")
      rss=$(cat "$work/rss")
      t_vips=-
      if [[ $vipsargs != - ]]; then
        read -r -a vipswords <<<"${vipsargs//IN/$in}"
        vipswords=("${vipswords[@]//OUT/$work/vips.ppm}")
        t_vips=$(best_of "${vips_env[@]}" vips "${vipswords[@]}")
      fi
      t_im=-
      if [[ $imopts != - ]]; then
        read -r -a imwords <<<"$imopts"
        t_im=$(best_of "${im_env[@]}" convert-im6.q16 "$in" "${imwords[@]}" "$work/im.ppm")
      fi
      echo "$size|$cores|$label|$t_ours|$t_vips|$t_im|$rss|$planes" >> "$table"
    done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The checks on grey pictures.
checks="$work/checks.txt"
: > "$checks"
check() {  # label, border, our result, tool result
  echo "  $1: differs at $(differing "$3" "$4" "$2") pixels inside a border of $2" >> "$checks"
}
for g in grey23 grey640; do
  in="$work/$g.ppm"
  echo "$g:" >> "$checks"
  for s in 3 5; do
    "$k5img" op "$in" "$work/o.ppm" Minimum "$s" 2>/dev/null
    vips rank "$in" "$work/v.ppm" "$s" "$s" 0
    check "Minimum $s = vips rank $s $s 0" 0 "$work/o.ppm" "$work/v.ppm"
    "$k5img" op "$in" "$work/o.ppm" Maximum "$s" 2>/dev/null
    vips rank "$in" "$work/v.ppm" "$s" "$s" $((s * s - 1))
    check "Maximum $s = vips rank $s $s $((s * s - 1))" 0 "$work/o.ppm" "$work/v.ppm"
  done
  "$k5img" op "$in" "$work/o.ppm" Median 3 2>/dev/null
  vips rank "$in" "$work/v.ppm" 3 3 4
  check "Median 3 = vips rank 3 3 4" 1 "$work/o.ppm" "$work/v.ppm"
  convert-im6.q16 "$in" -statistic Median 3x3 "$work/i.ppm"
  check "Median 3 = IM6 -statistic Median 3x3" 1 "$work/o.ppm" "$work/i.ppm"
  "$k5img" op "$in" "$work/o.ppm" Median 5 2>/dev/null
  convert-im6.q16 "$in" -statistic Median 5x5 "$work/i.ppm"
  check "Median 5 = IM6 -statistic Median 5x5" 2 "$work/o.ppm" "$work/i.ppm"
  vips rank "$in" "$work/v.ppm" 5 5 12
  check "Median 5 against vips rank 5 5 12 (see below)" 2 "$work/o.ppm" "$work/v.ppm"
  "$k5img" op "$in" "$work/o.ppm" "Edge Detect (Laplacian)" 2>/dev/null
  vips conv "$in" "$work/v.ppm" "$work/laplacian.mat" --precision integer
  check "Laplacian (divisor 1) = vips conv" 1 "$work/o.ppm" "$work/v.ppm"
  convert-im6.q16 "$in" -morphology Convolve 3x3:0,-1,0,-1,4,-1,0,-1,0 "$work/i.ppm"
  check "Laplacian (divisor 1) = IM6 -morphology Convolve" 1 "$work/o.ppm" "$work/i.ppm"
  "$k5img" op "$in" "$work/o.ppm" Smooth 2>/dev/null
  vips conv "$in" "$work/v.ppm" "$work/smooth.mat" --precision integer
  check "Smooth (divisor 10) against vips conv" 1 "$work/o.ppm" "$work/v.ppm"
done

{
  echo "Neighbourhood filters through k5img op beside libvips $(vips --version | cut -d- -f2) and ImageMagick 6, whole process, PPM to PPM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $load_after"
  python3 - "$table" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
plane = 6000 * 4000 * 3
def ratio(o, t):
    return f"{o / float(t):9.2f}" if t != "-" else f"{'-':>9}"
def ms(t):
    return f"{float(t) * 1000:6.0f}ms" if t != "-" else f"{'-':>8}"
print()
print(f"{'size':5} {'cores':5} {'operation':14} {'ours':>8} {'vips':>8} {'IM6':>8} {'ours/vips':>9} {'ours/IM6':>9} {'peak MiB':>8} {'bound':>6}")
for size, cores, label, o, v, i, rss, planes in rows:
    line = f"{size:5} {cores:5} {label:14} {ms(o)} {ms(v)} {ms(i)} {ratio(float(o), v)} {ratio(float(o), i)} {int(rss) / 1024:8.0f}"
    if size == "24mp":
        line += f" {(int(planes) * plane + 32 * 2**20) / 2**20:6.0f}"
    print(line)
worst = max((float(o) / float(t), f"{label} {size} {cores} against {tool}")
            for size, cores, label, o, v, i, *_ in rows for t, tool in ((v, "vips"), (i, "IM6")) if t != "-")
print()
print(f"largest ratio: {worst[0]:.2f} ({worst[1]}); goal: 1.0 or less everywhere")
ours = {(s, c, l): float(o) for s, c, l, o, *_ in rows}
print("24 MP against 1 MP (goal: within 30 x):")
beyond = []
for (s, c, l), o in ours.items():
    if s == "24mp":
        growth = o / ours[('1mp', c, l)]
        where = 'one core' if c == 'one' else 'all cores'
        print(f"  {l:14} {where:9}: {growth:5.1f} x" + ("  (beyond the goal)" if growth > 30 else ""))
        if growth > 30:
            beyond.append(f"{l} ({where})")
print("within 30 x: " + ("yes, everywhere" if not beyond else "no: " + ", ".join(beyond)))
over = [f"{r[2]} ({r[1]})" for r in rows if r[0] == "24mp" and int(r[6]) / 1024 > (int(r[7]) * plane + 32 * 2**20) / 2**20]
print("peak memory at 24 MP within source + result planes + 32 MiB (two-pass filters: one plane more): " +
      ("yes, everywhere" if not over else "no: " + ", ".join(over)))
PY
  echo
  echo "Our bytes against the tools' on grey pictures (R = G = B):"
  cat "$checks"
  cat <<'TXT'
  Minimum and Maximum take whole colours by grey level, so on grey pictures they are the tools'
  rank filters; at the border vips copies the edge, which for a minimum or maximum is the same as
  our clipped window. The median of a clipped border window is the upper middle of fewer pixels,
  where vips and IM6 see copied edge pixels, so the medians are compared inside the border only.
  vips 8.14's rank with a 5 × 5 window and index 12 does not give the window's median here: at most
  inner pixels its value is not the 13th of the 25 sorted greys, and at some it is not any of them
  (on a one-band copy of the picture as well); its 3 × 3 rank and IM6's 5 × 5 median agree with our
  median at every inner pixel. Divisor-1 kernels give the tools' bytes inside the border; other
  divisors differ by rounding (we truncate sum × scale; vips's integer convolution rounds, and its
  fixed-point scale puts some results a level or two higher still) and at the border (we leave the
  taps outside out and scale the rest up, the tools copy the edge).
TXT
  echo
  echo "The routines in memory (Google Benchmark; size 0: 24 MP, 1: 1 MP; threads 0: every core)"
  "$build/bench/operations_neighbourhood_bench" --benchmark_min_time=0.3 2>/dev/null
} | tee "$out"
