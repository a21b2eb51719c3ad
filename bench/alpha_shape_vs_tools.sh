#!/usr/bin/env bash
# Times `k5img op` for the alpha-shape effects beside ImageMagick 6 and libvips doing the nearest
# jobs they have: whole process, RGBA PNG in, PAM out, on a 24 MP (6000 × 4000) and a 1 MP
# (1000 × 1000) picture of a filled circle and a rectangle on transparent, on one core (--threads 1,
# MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1) and on all. Drop Shadow (5, 5, softness 50) beside
# `-shadow 100x3+5+5`; Glow (10, 100) and Surround (2, 4, 3) beside `-morphology Distance
# Euclidean:4,10` of the extracted alpha; `vips gaussblur 3` of the alpha band and `k5img convert`
# PNG → PAM for scale. Checks that one core and all give the same bytes, prints the ratios against
# the goals, our peak memory, 24 MP against 30 × 1 MP, then the routines in memory
# (alpha_shape_bench: each routine, the mask blur alone, the gain of all cores). Everything goes to
# bench/results/alpha_shape.txt, headed by the machine's load.
#
#   bench/alpha_shape_vs_tools.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 3; one where a run takes over 10 s).
# The files live in /dev/shm where it exists, so the disk is out of the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
out=bench/results/alpha_shape.txt
k5img="$build/tools/k5img"
bench="$build/bench/alpha_shape_bench"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3 cmp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$bench" ]] || { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

convert-im6.q16 -size 6000x4000 xc:none -fill 'rgb(200,60,30)' -draw "circle 2000,2000 2000,400" \
  -fill 'rgb(20,120,220)' -draw "rectangle 3800,800 5600,3200" "$work/24mp.png"
convert-im6.q16 -size 1000x1000 xc:none -fill 'rgb(200,60,30)' -draw "circle 330,500 330,100" \
  -fill 'rgb(20,120,220)' -draw "rectangle 650,150 930,850" "$work/1mp.png"

# Seconds of the best of `runs` runs; the peak resident memory of the last one goes to $work/rss.
best_of() {
  python3 - "$runs" "$work/rss" "$@" <<'PY'
import resource, subprocess, sys, time
runs, rss_file, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
peak = 0
for _ in range(runs):
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = __import__("os").wait4(p.pid, 0)
    t = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    peak = max(peak, usage.ru_maxrss)
    best = t if best is None else min(best, t)
    if t > 10:
        break
open(rss_file, "w").write(str(peak))
print(f"{best:.4f}")
PY
}

# label | our operation and fields (_ between words of a name) | IM command after IN (OUT last) | goal
# against IM at 24 MP and at 1 MP
cases=(
  "Drop Shadow 5 5 50|Drop_Shadow 5 5 50 0 0|-background black -shadow 100x3+5+5|0.05 0.5"
  "Glow 10 100|Glow 10 100 0|-alpha extract -morphology Distance Euclidean:4,10|0.1 -"
  "Surround 2 4 3|Surround 2 4 3 0|-alpha extract -morphology Distance Euclidean:4,10|0.1 -"
  "Cutout 5 5 50|Cutout 5 5 50 0 0|-|- -"
  "Noise Mask 50|Noise_Mask 50|-|- -"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$work/table.txt"
: > "$table"
for size in 24mp 1mp; do
  in="$work/$size.png"
  t_convert=$(best_of "$k5img" convert "$in" "$work/convert.pam")
  echo "$size|-|k5img convert PNG to PAM|$t_convert|-|-|-|-|-" >> "$table"
  vips extract_band "$in" "$work/alpha.v" 3
  for cores in one all; do
    if [[ $cores == one ]]; then
      ours_opt=(--threads 1); vips_env=(env VIPS_CONCURRENCY=1); im_env=(env MAGICK_THREAD_LIMIT=1)
    else
      ours_opt=(); vips_env=(env); im_env=(env)
    fi
    t_vips=$(best_of "${vips_env[@]}" vips gaussblur "$work/alpha.v" "$work/blur.v" 3)
    echo "$size|$cores|vips gaussblur 3 of the alpha|$t_vips|-|-|-|-|-" >> "$table"
    for c in "${cases[@]}"; do
      IFS='|' read -r label op imopts goals <<<"$c"
      read -r -a opwords <<<"$op"
      opargs=("${opwords[0]//_/ }" "${opwords[@]:1}")
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/ours-$cores-${opwords[0]}.pam" "${opargs[@]}")
      rss=$(cat "$work/rss")
      t_im="-"
      if [[ $imopts != "-" ]]; then
        read -r -a imwords <<<"$imopts"
        t_im=$(best_of "${im_env[@]}" convert-im6.q16 "$in" "${imwords[@]}" "$work/im.pam")
      fi
      same="-"
      if [[ $cores == all ]]; then
        same=no; cmp -s "$work/ours-one-${opwords[0]}.pam" "$work/ours-all-${opwords[0]}.pam" && same=yes
        rm -f "$work/ours-one-${opwords[0]}.pam" "$work/ours-all-${opwords[0]}.pam"
      fi
      echo "$size|$cores|$label|$t_ours|$t_im|$same|$rss|$goals|-" >> "$table"
    done
  done
  rm -f "$work"/*.v "$work"/*.pam
done

"$bench" "$runs" > "$work/inmemory.txt"

{
  echo "Alpha-shape effects through k5img op beside ImageMagick 6 and libvips $(vips --version | cut -d- -f2), whole process, RGBA PNG to PAM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$table" "$work/inmemory.txt" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
mem = {}
for l in open(sys.argv[2]):
    name, size, threads, t = l.split()
    mem[(name, size, threads)] = float(t)
def f(v): return None if v == "-" else float(v)
def ms(v): return "-" if v is None else f"{v*1000:.0f}ms"
def ratio(a, b): return "-" if a is None or b is None else f"{a/b:.3f}"
print()
print("IM: -shadow 100x3+5+5 beside Drop Shadow; -alpha extract -morphology Distance Euclidean:4,10 beside Glow and")
print("Surround; 1=all: one core and all cores gave the same bytes; peak: our whole process's resident peak.")
print()
print(f"{'size':5} {'cores':5} {'operation':30} {'ours':>8} {'IM':>9} {'ours/IM':>8} {'goal':>5} {'1=all':>5} {'peak MiB':>8}")
times = {}
for r in rows:
    size, cores, label, o = r[:4]
    o = f(o)
    times[(size, cores, label)] = o
    if label.startswith(("k5img convert", "vips")):
        print(f"{size:5} {cores:5} {label:30} {ms(o):>8}")
        continue
    im, same, rss, goals = f(r[4]), r[5], r[6], r[7].split()
    goal = goals[0] if size == "24mp" else goals[1]
    print(f"{size:5} {cores:5} {label:30} {ms(o):>8} {ms(im):>9} {ratio(o, im):>8} {goal:>5} {same:>5} {int(rss)/1024:8.0f}")
print()
print("Goals (ours / theirs, goal):")
for r in rows:
    if len(r) < 8 or r[4] == "-": continue
    size, cores, label, o, im = r[0], r[1], r[2], f(r[3]), f(r[4])
    goal = r[7].split()[0 if size == "24mp" else 1]
    if goal == "-": continue
    print(f"  {size:5} {cores:4} {label:22} {o/im:6.3f} (goal {goal}) {'met' if o / im <= float(goal) else 'missed'}")
for cores in ("one", "all"):
    threads = "1" if cores == "one" else "0"
    blur, vips = mem.get(("MaskBlur", "24mp", threads)), times.get(("24mp", cores, "vips gaussblur 3 of the alpha"))
    if blur and vips:
        print(f"  24mp  {cores:4} Drop Shadow's mask blur in process / vips gaussblur 3 whole process: {blur/vips:.3f} (goal 1.0) "
              f"{'met' if blur <= vips else 'missed'}")
print()
print("24 MP against 1 MP, whole process (goal: within 30 x):")
for (s, c, l), o in times.items():
    if s == "24mp" and c != "-" and ("1mp", c, l) in times and not l.startswith("vips"):
        print(f"  {l:22} {'one core' if c == 'one' else 'all cores':9}: {o / times[('1mp', c, l)]:5.1f} x")
print()
w, h = 6000, 4000
source = w * h * 4 / 2**20
canvas = (w + 50) * (h + 50) * 4 / 2**20
mask = (w + 50) * (h + 50) / 2**20
print(f"Peak bound at 24 MP (Drop Shadow, margin 25): source {source:.0f} + canvas {canvas:.0f} + mask {mask:.0f} MiB = "
      f"{source + canvas + mask:.0f} MiB, plus the band's rows; k5img holds the read image and the source it binds "
      f"(one more source).")
print()
print("The routines in memory (alpha_shape_bench), seconds, and all cores against one:")
print(f"  {'routine':12} {'24mp one':>9} {'24mp all':>9} {'gain':>6} {'1mp one':>8} {'1mp all':>8}")
for name in ("DropShadow", "Glow", "Surround", "Cutout", "NoiseMask", "MaskBlur"):
    a, b = mem.get((name, "24mp", "1")), mem.get((name, "24mp", "0"))
    c, d = mem.get((name, "1mp", "1")), mem.get((name, "1mp", "0"))
    print(f"  {name:12} {a:9.4f} {b:9.4f} {a/b:6.1f} {c:8.4f} {d:8.4f}")
PY
} | tee "$out"
