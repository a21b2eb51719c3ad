#!/usr/bin/env bash
# Times the trigonometric, tiled, walk and stroke, and sketched line patterns through `k5img op`
# beside libvips and ImageMagick 6 making pictures of their own from nothing (vips sines, perlin and
# gaussnoise cast to a uchar PPM, IM plasma:fractal), whole process, on 24 MP (6000 × 4000) and 1 MP
# (1000 × 1000), on one core (--threads 1, VIPS_CONCURRENCY=1, MAGICK_THREAD_LIMIT=1) and on all. A
# pattern reads nothing of its source but the size, so ours starts from a black PPM of that size.
# Prints the ratios and checks the goals: the bytes of one core and of all the same; the 24 MP time
# against 30 × the 1 MP time; our peak memory against source plane + result planes + one count plane
# + 8 MiB; then runs the patterns in memory (field_patterns_bench) for the speed-up on all cores.
# Everything goes to bench/results/field_patterns.txt, headed by the machine's load.
#
#   bench/field_patterns_vs_tools.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 3). The files live in /dev/shm where
# it exists, so the disk is out of the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
out=bench/results/field_patterns.txt
k5img="$build/tools/k5img"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3 cmp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$build/bench/field_patterns_bench" ]] ||
  { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# label | operation name | fields | goal group (trig: ≤ 1.0 × sines on one core and ≤ 0.5 × on all;
# tiled: ≤ 1.0 × sines on all; walk: ≤ 1.0 × perlin on all and ≤ 3 × on one; plain: plasma only) |
# how it is drawn (bands: every core; order: one core) | planes beside the source and the result
# (count: one count plane of w·h bytes)
cases=(
  "Foil|Foil Pattern|1 0 0 0 0 255 200 100|trig|bands|none"
  "Foil2|Foil Pattern|1 0 0 0 1 255 200 100 0 0 255|trig|bands|none"
  "Cushions|Foil Pattern|1 0 0 0 2 255 200 100|trig|bands|none"
  "Moire|Moire Pattern|1 0 0 0 0 0 0|trig|bands|none"
  "DoubleBars|Double Bars Pattern|1 0 0 0 255 255 0|trig|bands|none"
  "SineRows|Sine Wave Pattern|1 0 0 0 1 1 3 255 255 255 3 0.2 5 0.1|trig|bands|none"
  "SineColumns|Sine Wave Pattern|1 0 0 0 0 1 3 255 255 255 3 0.2 5 0.1|trig|bands|none"
  "Weave|Weave Pattern|1 0 0 0 255 0 0 0 0 255|trig|bands|none"
  "Parquet|Parquet Pattern|1 0 0 0 200 150 100 90 60 30 180 120 80 70 40 20 0 0.1 0.05 0.07 1|tiled|bands|none"
  "Grid|Grid Pattern|1 0 0 0 10 4 50 1 255 255 255 40 40 40|tiled|bands|count"
  "Sand|Sand Pattern|1 0 0 0 0 0 0 0 255 220 160|walk|bands|count"
  "Bars|Bars Pattern|1 0 0 0 Horizontal 100 255 255 255|walk|bands|count"
  "Strands|Strands Pattern|1 0 0 0 255 200 100|walk|bands|none"
  "Strings|Strings Pattern|1 0 0 0 2000 50 200 -10 10 5 255 255 255 0 0 0 20 20 20|plain|order|none"
  "Waves|Waves Pattern|1 0 0 0|plain|order|count"
  "Scales|Scales Pattern|1 0 0 0|plain|order|none"
)

for size in "24mp 6000 4000" "1mp 1000 1000"; do
  read -r name w h <<<"$size"
  python3 -c "
with open('$work/$name.ppm', 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % ($w, $h))
    f.write(bytes($w * $h * 3))
"
done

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

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$work/table.txt"
tools="$work/tools.txt"
: > "$table"
: > "$tools"
cores_options() {  # our options and the tools' environments for one core or all
  if [[ $1 == one ]]; then
    ours_opt=(--threads 1); vips_env=(env VIPS_CONCURRENCY=1); im_env=(env MAGICK_THREAD_LIMIT=1)
  else
    ours_opt=(); vips_env=(env); im_env=(env)
  fi
}
for size in "24mp 6000 4000" "1mp 1000 1000"; do
  read -r name w h <<<"$size"
  in="$work/$name.ppm"
  for cores in one all; do
    cores_options "$cores"
    t_sines=$(best_of "${vips_env[@]}" sh -c "vips sines $work/s.v $w $h && vips cast $work/s.v $work/s.ppm uchar")
    t_perlin=$(best_of "${vips_env[@]}" sh -c "vips perlin $work/l.v $w $h && vips cast $work/l.v $work/l.ppm uchar")
    t_noise=$(best_of "${vips_env[@]}" sh -c "vips gaussnoise $work/g.v $w $h && vips cast $work/g.v $work/g.ppm uchar")
    t_plasma=$(best_of "${im_env[@]}" convert-im6.q16 -seed 1 -size "${w}x${h}" plasma:fractal "$work/p.ppm")
    echo "$name|$cores|$t_sines|$t_perlin|$t_noise|$t_plasma" >> "$tools"
    rm -f "$work"/{s,l,g}.v "$work"/{s,l,g,p}.ppm
  done
  for c in "${cases[@]}"; do
    IFS='|' read -r label op fields group how planes <<<"$c"
    read -r -a f <<<"$fields"
    for cores in one all; do
      cores_options "$cores"
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/$cores.ppm" "$op" "${f[@]}")
      echo "$name|$cores|$label|$group|$how|$planes|$t_ours|$(cat "$work/rss")" >> "$table"
    done
    same=no
    cmp -s "$work/one.ppm" "$work/all.ppm" && same=yes
    echo "$name|$label|$same" >> "$work/same.txt"
    rm -f "$work/one.ppm" "$work/all.ppm"
  done
done

"$build/bench/field_patterns_bench" --benchmark_min_time=0.3 --benchmark_format=json 2>/dev/null > "$work/bench.json"

{
  echo "Trigonometric, tiled, walk and stroke, and sketched line patterns through k5img op beside libvips $(vips --version | cut -d- -f2) and ImageMagick 6 making pictures from nothing, whole process, to PPM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$table" "$tools" "$work/same.txt" "$work/bench.json" <<'PY'
import json, sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
tools = {(s, c): tuple(map(float, rest)) for s, c, *rest in (l.rstrip("\n").split("|") for l in open(sys.argv[2]))}
same = {(s, l): v for s, l, v in (l.rstrip("\n").split("|") for l in open(sys.argv[3]))}
bench = json.load(open(sys.argv[4]))["benchmarks"]
mib = 2**20
print()
print("The tools' own pictures (seconds):")
print(f"{'size':5} {'cores':5} {'sines':>8} {'perlin':>8} {'gaussnoise':>10} {'plasma':>8}")
for (s, c), (si, pe, gn, pl) in tools.items():
    print(f"{s:5} {c:5} {si:8.2f} {pe:8.2f} {gn:10.2f} {pl:8.2f}")
print()
print(f"{'size':5} {'cores':5} {'pattern':12} {'drawn':6} {'ours':>8} {'/sines':>7} {'/perlin':>8} {'/noise':>7} {'/plasma':>8} {'peak MiB':>8} {'bound':>6}")
ours = {}
fails = []
for s, c, label, group, how, planes, t, rss in rows:
    t = float(t)
    ours[(s, c, label)] = t
    si, pe, gn, pl = tools[(s, c)]
    w, h = (6000, 4000) if s == "24mp" else (1000, 1000)
    plane = w * h * 3
    bound = (plane + plane + w * h + (w * h if planes == "count" else 0) + 8 * mib) / mib
    peak = int(rss) / 1024
    print(f"{s:5} {c:5} {label:12} {how:6} {t:7.2f}s {t/si:7.2f} {t/pe:8.2f} {t/gn:7.2f} {t/pl:8.2f} {peak:8.0f} {bound:6.0f}")
    if s != "24mp":
        continue
    if group == "trig" and t / si > (1.0 if c == "one" else 0.5):
        fails.append(f"{label} {c}: {t/si:.2f} x vips sines (goal {1.0 if c == 'one' else 0.5})")
    if group == "tiled" and c == "all" and t / si > 1.0:
        fails.append(f"{label} all: {t/si:.2f} x vips sines (goal 1.0)")
    if group == "walk" and t / pe > (3.0 if c == "one" else 1.0):
        fails.append(f"{label} {c}: {t/pe:.2f} x vips perlin (goal {3.0 if c == 'one' else 1.0})")
    if t / pl > 0.5:
        fails.append(f"{label} {c}: {t/pl:.2f} x plasma:fractal (goal 0.5)")
    if peak > bound:
        fails.append(f"{label} {c}: peak {peak:.0f} MiB over {bound:.0f} MiB")
print()
print("24 MP against 1 MP (goal: within 30 x), and the same bytes on one core and on all:")
for (s, c, l), t in ours.items():
    if s == "24mp":
        r = t / ours[("1mp", c, l)]
        print(f"  {l:12} {'one core' if c == 'one' else 'all cores':9}: {r:5.1f} x")
        if r > 30:
            fails.append(f"{l} {c}: 24 MP is {r:.1f} x 1 MP")
for (s, l), v in same.items():
    print(f"  {l:12} {s:4}: same bytes {v}")
    if v != "yes":
        fails.append(f"{l} {s}: the bytes differ between one core and all")
print()
print("In memory (field_patterns_bench, milliseconds; the speed-up of all cores over one, goal 8 x at")
print("24 MP for the patterns drawn on every core):")
times = {}
for b in bench:
    name = b["name"].split("/")
    label = name[0][3:]
    size = int(name[1].split(":")[1])
    threads = int(name[2].split(":")[1])
    times[(label, size, threads)] = b["real_time"]
how = {r[2]: r[4] for r in rows}
print(f"{'pattern':12} {'24 MP one':>10} {'24 MP all':>10} {'speed-up':>9} {'1 MP one':>9} {'1 MP all':>9}")
for label in dict.fromkeys(k[0] for k in times):
    one, all_ = times[(label, 0, 1)], times[(label, 0, 0)]
    print(f"{label:12} {one:10.0f} {all_:10.0f} {one/all_:8.1f}x {times[(label, 1, 1)]:9.1f} {times[(label, 1, 0)]:9.1f}")
    if how.get(label) == "bands" and one / all_ < 8:
        fails.append(f"{label}: {one/all_:.1f} x on all cores in memory (goal 8)")
print()
print("Goals not met here:" if fails else "Every goal met.")
for f in fails:
    print("  " + f)
PY
} | tee "$out"
