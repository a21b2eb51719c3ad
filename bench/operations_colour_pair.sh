#!/usr/bin/env bash
# Times `k5img op` for the colour mixing, light rays and strip screen, iterative pair filter, streak
# and edge operations beside libvips and ImageMagick 6 doing a comparable job, whole process, PPM to
# PPM, on a 24 MP (6000 × 4000) and a 1 MP (1000 × 1000) 24-bit picture, on one core (--threads 1,
# VIPS_CONCURRENCY=1, MAGICK_THREAD_LIMIT=1) and on all. The comparisons:
#   Hue and Saturation         IM6 -modulate
#   Psychedelic, Equate Exp.   vips recomb with a 3 × 3 matrix, IM6 -color-matrix
#   Emboss (Classic)           vips conv with a 3 × 3 relief matrix, IM6 -emboss 1
#   AntiAlias, Halo            vips rank 3 3 8
#   each pair filter, 1 pass   vips conv 3 × 3
#   Streak (colour, grey)      IM6 -motion-blur 0x10+0
#   Offcolor, Strip Screen,
#   Flicker, Pixel Draw, Shine vips flip (a plain remap of the picture; Shine's goal is 3 × it)
# Prints the ratios ours/tool, checks that Offcolor with a red shift gives the bytes of vips embed
# --extend black on the red band joined with the others, reports our peak memory at 24 MP against
# source plane + result plane + 32 MiB (the pair filters: one pass buffer more) and the 24 MP time
# against 30 × the 1 MP time, then runs the routines in memory (operations_colour_pair_bench).
# Everything goes to bench/results/operations_colour_pair.txt, headed by the machine's load.
#
#   bench/operations_colour_pair.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 3; a command whose runs pass 10 s
# in all is not run again). The files live in /dev/shm where it exists, so the disk is out of it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
out=bench/results/operations_colour_pair.txt
k5img="$build/tools/k5img"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$build/bench/operations_colour_pair_bench" ]] ||
  { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# A gradient under noise, so that thresholds and bright pixels meet both sides.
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
# The matrices of the vips comparisons.
printf '3 3\n0.2 0.3 0.5\n0.5 0.2 0.3\n0.3 0.5 0.2\n' > "$work/mix.mat"
printf '3 3 8 128\n0 1 2\n-1 0 1\n-2 -1 0\n' > "$work/relief.mat"
printf '3 3 3 0\n1 0 0\n0 1 0\n0 0 1\n' > "$work/pair.mat"

# Seconds of the best run; the peak resident memory of the last one goes to $work/rss.
best_of() {
  python3 - "$runs" "$work/rss" "$@" <<'PY'
import resource, subprocess, sys, time
runs, rss_file, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best, spent = None, 0.0
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
    spent += t
    if spent > 10:
        break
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

# label | our operation and fields, ';' apart | vips arguments (IN OUT stand in) or - | IM6 options or - | memory bound
M="$work"
cases=(
  "Hue and Saturation|Hue and Saturation;0.2;0.5;0|-|-modulate 100,150,136|plain"
  "Psychedelic|Psychedelic;5|recomb IN OUT $M/mix.mat|-color-matrix 0.2,0.3,0.5,0.5,0.2,0.3,0.3,0.5,0.2|plain"
  "Equate Exposure|Equate Exposure;1;1|recomb IN OUT $M/mix.mat|-color-matrix 0.2,0.3,0.5,0.5,0.2,0.3,0.3,0.5,0.2|plain"
  "Emboss (Classic)|Emboss (Classic)|conv IN OUT $M/relief.mat --precision integer|-emboss 1|plain"
  "AntiAlias|AntiAlias|rank IN OUT 3 3 8|-|plain"
  "Halo|Halo|rank IN OUT 3 3 8|-|plain"
  "Disolve, 1 pass|Disolve;20;1|conv IN OUT $M/pair.mat --precision integer|-|pass"
  "Disolve Blurred, 1 pass|Disolve Blurred;20;1;50|conv IN OUT $M/pair.mat --precision integer|-|pass"
  "Highlight Diff., 1 pass|Highlight Difference;20;1|conv IN OUT $M/pair.mat --precision integer|-|pass"
  "Similarity, 1 pass|Similarity;20;1|conv IN OUT $M/pair.mat --precision integer|-|pass"
  "Streak colour|Streak;10;3;0;100;0;0;0;1|-|-motion-blur 0x10+0|plain"
  "Streak grey|Streak;10;3;0;100;0;0;0;0|-|-motion-blur 0x10+0|plain"
  "Offcolor|Offcolor;5;0;0;3;-4;0|flip IN OUT horizontal|-|plain"
  "Strip Screen|Strip Screen;8;0.01;0;0;0;0;0;255;255;255|flip IN OUT horizontal|-|plain"
  "Flicker|Flicker;1;50|flip IN OUT horizontal|-|plain"
  "Pixel Draw|Pixel Draw;20|flip IN OUT horizontal|-|plain"
  "Shine 90 (goal 3 x flip)|Shine;0;90|flip IN OUT horizontal|-|plain"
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
      IFS='|' read -r label op vipsargs imopts bound <<<"$c"
      IFS=';' read -r -a opargs <<<"$op"
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/ours.ppm" "${opargs[@]}")
      rss=$(cat "$work/rss")
      t_vips=-; t_im=-
      if [[ $vipsargs != - ]]; then
        read -r -a vipswords <<<"${vipsargs//IN/$in}"
        vipswords=("${vipswords[@]//OUT/$work/vips.ppm}")
        t_vips=$(best_of "${vips_env[@]}" vips "${vipswords[@]}")
      fi
      if [[ $imopts != - ]]; then
        read -r -a imwords <<<"$imopts"
        t_im=$(best_of "${im_env[@]}" convert-im6.q16 "$in" "${imwords[@]}" "$work/im.ppm")
      fi
      echo "$size|$cores|$label|$t_ours|$t_vips|$t_im|$rss|$bound" >> "$table"
    done
  done
done

# Offcolor with a red shift against vips: the red band embedded at the negated column offset and at
# the row offset as it stands (our rows count from the bottom, vips's from the top), black filled,
# joined with green and blue.
in="$work/1mp.ppm"
"$k5img" op "$in" "$work/ours.ppm" Offcolor 5 -2 0 0 0 0
vips extract_band "$in" "$work/red.v" 0
vips embed --extend black "$work/red.v" "$work/shifted.v" -- -5 -2 1000 1000
vips extract_band "$in" "$work/rest.v" 1 --n 2
vips bandjoin "$work/shifted.v $work/rest.v" "$work/vips.ppm"
offcolor_same=no
same_pixels "$work/ours.ppm" "$work/vips.ppm" && offcolor_same=yes

{
  echo "Operations through k5img op beside libvips $(vips --version | cut -d- -f2) and ImageMagick 6, whole process, PPM to PPM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$table" "$offcolor_same" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
plane = 6000 * 4000 * 3
bounds = {"plain": (2 * plane + 32 * 2**20) / 2**20, "pass": (3 * plane + 32 * 2**20) / 2**20}
def ms(v):
    return "-" if v == "-" else f"{float(v) * 1000:6.0f}ms"
def ratio(o, t):
    return "-" if t == "-" else f"{float(o) / float(t):.2f}"
print()
print(f"{'size':5} {'cores':5} {'operation':26} {'ours':>8} {'vips':>8} {'IM6':>8} {'ours/vips':>9} {'ours/IM6':>8} {'peak MiB':>8} {'bound':>6}")
for size, cores, label, o, v, i, rss, bound in rows:
    print(f"{size:5} {cores:5} {label:26} {ms(o):>8} {ms(v):>8} {ms(i):>8} {ratio(o, v):>9} {ratio(o, i):>8} {int(rss)/1024:8.0f} {bounds[bound]:6.0f}")
print()
ours = {(s, c, l): float(o) for s, c, l, o, *_ in rows}
print("24 MP against 1 MP (goal: within 30 x):")
for (s, c, l), o in ours.items():
    if s == "24mp":
        print(f"  {l:26} {'one core' if c == 'one' else 'all cores':9}: {o / ours[('1mp', c, l)]:5.1f} x")
over = [(l, c, int(rss) / 1024, bounds[b]) for s, c, l, o, v, i, rss, b in rows if s == "24mp" and int(rss) / 1024 > bounds[b]]
print("peak memory at 24 MP over its bound (source plane + result plane + 32 MiB, pair filters one plane more):",
      ", ".join(f"{l} {c} {m:.0f} > {b:.0f} MiB" for l, c, m, b in over) if over else "none")
print(f"Offcolor red 5 right, 2 down gives the bytes of vips embed --extend black + bandjoin: {sys.argv[2]}")
PY
  echo
  echo "The routines in memory (Google Benchmark; size 0: 24 MP, 1: 1 MP; threads 0: every core)"
  "$build/bench/operations_colour_pair_bench" --benchmark_min_time=0.3 2>/dev/null
} | tee "$out"
