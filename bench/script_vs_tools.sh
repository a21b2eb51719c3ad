#!/usr/bin/env bash
# Times one loop of 10^6 passes through k5script beside the same loop in python3 and dash, the
# interpreter's loop in memory (script_bench, Google Benchmark of runCode on the same text), and
# `nproc` copies at once in one k5script beside `nproc` python3 processes at once. Prints the
# ratios with their goals and keeps them in bench/results/script.txt.
#
#   bench/script_vs_tools.sh [build folder]
#
# Every figure is the best of five wall-clock runs of the whole process (the in-memory one the best
# of Google Benchmark's runs). python3 runs the loop as a plain script, its variables global, as a
# user would write it; dash uses its own arithmetic. Each must print 1000002.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/script.txt
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
# shellcheck source=timing.sh
source bench/timing.sh

for tool in python3 dash; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
for program in tools/k5script bench/script_bench; do
  [[ -x "$build/$program" ]] || { echo "build first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
done

cat >"$work/loop.qzs" <<'EOF'
while (i < 1000000) { i = i + 1; s = (s + i * 7) % 1000003; m = Math.max(s, m); }
ScriptWindow.print(m);
EOF
cat >"$work/loop.py" <<'EOF'
i = 0
s = 0
m = 0
while i < 1000000:
    i = i + 1
    s = (s + i * 7) % 1000003
    m = max(s, m)
print(m)
EOF
cat >"$work/loop.sh" <<'EOF'
i=0 s=0 m=0
while [ "$i" -lt 1000000 ]; do i=$((i + 1)); s=$(((s + i * 7) % 1000003)); m=$((s > m ? s : m)); done
echo "$m"
EOF

k5script=("$build/tools/k5script" scriptMaxLoop=-1)
expect() {  # expect TEXT COMMAND...: the command's output must be TEXT
  local got
  got=$("${@:2}")
  [[ "$got" == "$1" ]] || { echo "script_vs_tools: $* printed: $got" >&2; exit 1; }
}
expect $'1000002\nExecution complete.' "${k5script[@]}" "$work/loop.qzs"
expect 1000002 python3 "$work/loop.py"
expect 1000002 dash "$work/loop.sh"

cores=$(nproc)
files=()
for ((n = 0; n < cores; n++)); do files+=("$work/loop.qzs"); done
python_all() {
  for ((n = 0; n < cores; n++)); do python3 "$work/loop.py" >/dev/null & done
  wait
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=$(best "${k5script[@]}" "$work/loop.qzs")
python=$(best python3 "$work/loop.py")
shell=$(best dash "$work/loop.sh")
"$build/bench/script_bench" --benchmark_repetitions=5 --benchmark_format=json >"$work/inner.json" 2>/dev/null
ours_all=$(best "${k5script[@]}" "${files[@]}")
python_all_time=$(best python_all)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$work/inner.json" "$ours" "$python" "$shell" "$ours_all" "$python_all_time" "$cores" \
  "$load_before" "$load_after" <<'PY' | tee "$out"
import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") == "iteration"]
inner = min(r["real_time"] for r in runs) / 1000.0
allocations = max(r["allocations per pass"] for r in runs)
ours, python, shell, ours_all, python_all = (float(v) for v in sys.argv[2:7])
cores, before, after = sys.argv[7], sys.argv[8], sys.argv[9]
print(f"Script loop, 10^6 passes of three assignments and Math.max; best of 5; {cores} cores")
print(f"load average before: {before}, after: {after}")
print(f"  k5script, whole process             {ours:8.3f} s")
print(f"  python3                             {python:8.3f} s")
print(f"  dash                                {shell:8.3f} s")
print(f"  runCode in memory (script_bench)    {inner:8.3f} s   {allocations:g} heap allocations a pass")
print(f"  {cores} files at once in one k5script    {ours_all:8.3f} s")
print(f"  {cores} python3 processes at once        {python_all:8.3f} s")
def line(name, value, goal):
    print(f"  {name:36} {value:6.3f}   goal <= {goal:<5} {'ok' if value <= goal else 'MISSED'}")
print("ratios")
line("k5script / python3", ours / python, 1.0)
line("k5script / dash", ours / shell, 0.25)
line("k5script / runCode in memory", ours / inner, 1.10)
line(f"{cores} at once: k5script / python3", ours_all / python_all, 1.0)
PY
