#!/usr/bin/env bash
# Times `k5img op` for the displacement, texture and painterly operations beside ImageMagick 6 doing
# the nearest job it has, and the lens and wave maps beside libvips's mapim given our map: whole
# process, PPM to PPM, on a 24 MP (6000 × 4000) and a 1 MP (1000 × 1000) photo-like 24-bit picture,
# on one core (--threads 1, VIPS_CONCURRENCY=1, MAGICK_THREAD_LIMIT=1) and on all. Checks that our
# nearest-neighbour result is vips mapim's through our map (written raw, float32 x and y, rows from
# the top), and that one core and all give the same bytes; prints the ratios against the goals, our
# peak memory, the 24 MP time against 30 × the 1 MP time, then the routines in memory
# (geometry_bench: apply alone, a 100 × 100 rerun, the gain of all cores). Everything goes to
# bench/results/geometry.txt, headed by the machine's load.
#
#   bench/geometry_vs_tools.sh [build folder] [runs]
#
# Each figure is the best wall-clock time of `runs` runs (default 3; one where a run takes over 10 s).
# The files live in /dev/shm where it exists, so the disk is out of the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
out=bench/results/geometry.txt
k5img="$build/tools/k5img"
bench="$build/bench/geometry_bench"
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in vips convert-im6.q16 python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup --test)"; exit 1; }
done
[[ -x "$k5img" && -x "$bench" ]] || { echo "build the tools and benchmarks first: K5_BUILD_DIR=$build scripts/build"; exit 1; }

# Smooth rows with noise on top.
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
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
    if t > 10:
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

# label | our operation and fields (| between words of a name) | ImageMagick options | goal against IM
# (one core, all cores) | vips mapim beside it (goal) | map for mapim
cases=(
  "Swirl|Swirl 90 C_X C_Y|-swirl 90|0.5 0.2|1.0"
  "Bump|Bump 50 C_X C_Y|-swirl 90|0.5 0.2|1.0"
  "Pinch|Pinch 50 C_X C_Y 0|-implode 0.5|0.5 0.2|1.0"
  "Spiral|Spiral C_X C_Y 1 1 1 1|-swirl 90|0.5 0.2|1.0"
  "Waves|Waves C_X C_Y 1 10 10 0 0 0 0|-wave 10x100|0.5 0.2|1.0"
  "Laid Print|Laid_Print 1 0|-|- -|-"
  "Anamorph|Anamorph R_A 60 0 1|-distort Barrel 0.0,0.0,-0.3|0.2 0.2|-"
  "Motion Blur 8 0 4|Motion_Blur 8 0 1 1 4|-motion-blur 0x8+0|0.1 0.1|-"
  "Motion Blur -20 -20 4|Motion_Blur -20 -20 1 1 4|-motion-blur 0x8+0|0.2 0.2|-"
  "Oilyfy 5|Oilyfy 5|-paint 2|1.0 1.0|-"
  "Kool Koi 35|Kool_Koi 35|-|- -|-"
  "Picasso 10 10 5|Picasso 10 10 5|-|- -|-"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
table="$work/table.txt"
: > "$table"
for size in 24mp 1mp; do
  in="$work/$size.ppm"
  if [[ $size == 24mp ]]; then W=6000; H=4000; else W=1000; H=1000; fi
  t_convert=$(best_of "$k5img" convert "$in" "$work/convert.ppm")
  echo "$size|-|k5img convert|$t_convert|-|-|-|-|-|-|-|-" >> "$table"
  # Our maps for vips mapim, written once per size (not timed).
  for m in "Swirl 90 $((W / 2)) $((H / 2))" "Bump 50 $((W / 2)) $((H / 2))" "Pinch 50 $((W / 2)) $((H / 2)) 0" \
           "Spiral $((W / 2)) $((H / 2)) 1 1 1 1" "Waves $((W / 2)) $((H / 2)) 1 10 10 0 0 0 0" "Laid_Print 1 0"; do
    read -r -a words <<<"$m"
    name="${words[0]//_/ }"
    "$bench" map "$W" "$H" "$work/map.raw" "$name" "${words[@]:1}"
    vips rawload "$work/map.raw" "$work/map-${words[0]}.v" "$W" "$H" 2 --format float
    rm -f "$work/map.raw"
  done
  for cores in one all; do
    if [[ $cores == one ]]; then
      ours_opt=(--threads 1); vips_env=(env VIPS_CONCURRENCY=1); im_env=(env MAGICK_THREAD_LIMIT=1)
    else
      ours_opt=(); vips_env=(env); im_env=(env)
    fi
    for c in "${cases[@]}"; do
      IFS='|' read -r label op imopts goals mapgoal <<<"$c"
      op="${op//C_X/$((W / 2))}"; op="${op//C_Y/$((H / 2))}"; op="${op//R_A/$((H / 4))}"
      read -r -a opwords <<<"$op"
      opargs=("${opwords[0]//_/ }" "${opwords[@]:1}")
      t_ours=$(best_of "$k5img" op "${ours_opt[@]}" "$in" "$work/ours-$cores-${opwords[0]}-${opwords[1]}.ppm" "${opargs[@]}")
      rss=$(cat "$work/rss")
      t_im="-"
      if [[ $imopts != "-" ]]; then
        read -r -a imwords <<<"$imopts"
        t_im=$(best_of "${im_env[@]}" convert-im6.q16 "$in" "${imwords[@]}" "$work/im.ppm")
      fi
      # vips mapim through our map, beside our nearest-neighbour result (the same job).
      t_vips="-"; t_near="-"; same_vips="-"
      mapfile="$work/map-${opwords[0]}.v"
      if [[ -f $mapfile ]]; then
        t_vips=$(best_of "${vips_env[@]}" vips mapim "$in" "$work/vips.ppm" "$mapfile" --interpolate nearest)
        t_near=$(best_of "$k5img" op "${ours_opt[@]}" --set interpolation=nearestNeighbor "$in" "$work/near.ppm" "${opargs[@]}")
        same_vips=no; same_pixels "$work/near.ppm" "$work/vips.ppm" && same_vips=yes
      fi
      same_cores="-"
      if [[ $cores == all ]]; then
        one="$work/ours-one-${opwords[0]}-${opwords[1]}.ppm"
        same_cores=no; same_pixels "$one" "$work/ours-all-${opwords[0]}-${opwords[1]}.ppm" && same_cores=yes
        rm -f "$one" "$work/ours-all-${opwords[0]}-${opwords[1]}.ppm"
      fi
      echo "$size|$cores|$label|$t_ours|$t_im|$t_vips|$t_near|$same_vips|$same_cores|$rss|$goals|$mapgoal" >> "$table"
    done
  done
  rm -f "$work"/map-*.v
done

{
  echo "Displacement, texture and painterly operations through k5img op beside ImageMagick 6 and libvips $(vips --version | cut -d- -f2) mapim, whole process, PPM to PPM"
  echo "machine: $(nproc) cores; load average before the runs: $load_before, after them: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$table" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
def f(v): return None if v == "-" else float(v)
def ms(v): return "-" if v is None else f"{v*1000:.0f}ms"
def ratio(a, b): return "-" if a is None or b is None else f"{a/b:.2f}"
print()
print("IM: the ImageMagick operation beside ours (-swirl for Bump and Spiral, which it lacks); mapim: vips mapim")
print("given our map; near: ours with interpolation=nearestNeighbor, the job mapim does (same: its bytes are")
print("mapim's); 1=all: one core and all cores gave the same bytes.")
print()
print(f"{'size':5} {'cores':5} {'operation':22} {'ours':>8} {'IM':>8} {'ours/IM':>7} {'goal':>5} {'mapim':>8} {'near':>8} {'ours/mapim':>10} {'same':>4} {'1=all':>5} {'peak MiB':>8}")
times = {}
for r in rows:
    size, cores, label, o, im, vp, near, same, samecores = r[:9]
    o, im, vp, near = f(o), f(im), f(vp), f(near)
    times[(size, cores, label)] = o
    if cores == "-":
        print(f"{size:5} {'':5} {label:22} {ms(o):>8}")
        continue
    rss, goals, mapgoal = r[9], r[10].split(), r[11]
    goal = goals[0] if cores == "one" else goals[1]
    print(f"{size:5} {cores:5} {label:22} {ms(o):>8} {ms(im):>8} {ratio(o, im):>7} {goal:>5} {ms(vp):>8} {ms(near):>8} "
          f"{ratio(o, vp):>10} {same:>4} {samecores:>5} {int(rss)/1024:8.0f}")
print()
print("Goals against the outside tools at 24 MP (ours / theirs, goal):")
for r in rows:
    size, cores, label = r[:3]
    if size != "24mp" or cores == "-": continue
    o, im, vp = f(r[3]), f(r[4]), f(r[5])
    goals, mapgoal = r[10].split(), r[11]
    goal = goals[0] if cores == "one" else goals[1]
    if im is not None and goal != "-":
        verdict = "met" if o / im <= float(goal) else "missed"
        print(f"  {label:22} {'one core' if cores == 'one' else 'all cores':9} / IM   {o/im:5.2f} (goal {goal}) {verdict}")
    if vp is not None and cores == "all" and mapgoal != "-":
        verdict = "met" if o / vp <= float(mapgoal) else "missed"
        print(f"  {label:22} {'all cores':9} / mapim {o/vp:5.2f} (goal {mapgoal}) {verdict}")
print()
print("24 MP against 1 MP (goal: within 30 x):")
for (s, c, l), o in times.items():
    if s == "24mp" and c != "-":
        print(f"  {l:22} {'one core' if c == 'one' else 'all cores':9}: {o / times[('1mp', c, l)]:5.1f} x")
plane = 6000 * 4000 * 3 / 2**20
print(f"peak memory at 24 MP: source plane + result plane = {2 * plane:.0f} MiB; with the maps (12 B a pixel) {2 * plane + 6000 * 4000 * 12 / 2**20:.0f} MiB")
PY
  echo
  echo "The routines in memory (Google Benchmark; size 0: 24 MP, 1: 1 MP; threads 0: every core, 1: one)"
  "$bench" --benchmark_min_time=0.2 --benchmark_format=console --benchmark_out="$work/bench.json" --benchmark_out_format=json 2>/dev/null
  python3 - "$work/bench.json" "$table" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
t = {}
for b in data["benchmarks"]:
    t[b["name"]] = b["real_time"] / 1000.0  # ms to s
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[2])]
mapim = {r[2]: float(r[5]) for r in rows if r[0] == "24mp" and r[1] == "all" and r[5] != "-"}
def at(name, size, threads): return t.get(f"{name}/size:{size}/threads:{threads}/real_time")
print()
apply_all = at("BM_SwirlApply", 0, 0)
if apply_all and "Swirl" in mapim:
    print(f"Swirl's apply alone at 24 MP, all cores, against vips mapim's whole process: {apply_all / mapim['Swirl']:.2f} (goal 0.5)")
near_all = at("BM_SwirlApplyNearest", 0, 0)
if near_all and "Swirl" in mapim:
    print(f"  nearest neighbour: {near_all / mapim['Swirl']:.2f}")
for name, what in (("BM_SwirlRerun100", "a 100 x 100 rerun"),
                   ("BM_SwirlRerun100Maps", "  its own work (the working plane already the task's)"),
                   ("BM_SwirlFirstRerun100", "the first such rerun (sorting the maps by key row)")):
    r = at(name, 0, 0)
    if r and apply_all:
        print(f"{what} against the whole apply at 24 MP, all cores: {100 * r / apply_all:.1f} % (goal 5 %)")
print("All cores against one at 24 MP (goal: at least 8 x on 15 cores):")
for name in ("BM_Swirl", "BM_Bump", "BM_Pinch", "BM_Spiral", "BM_Waves", "BM_SwirlApply", "BM_Anamorph", "BM_KoolKoi",
             "BM_Oilyfy", "BM_MotionBlur8", "BM_MotionBlur20", "BM_Picasso"):
    one, every = at(name, 0, 1), at(name, 0, 0)
    if one and every:
        print(f"  {name[3:]:16} {one / every:5.1f} x")
PY
} | tee "$out"
