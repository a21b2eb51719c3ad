#!/usr/bin/env bash
# The operation window's Apply on a 24 MP (6000 × 4000) 24-bit picture, whole path: `k5opw KEY IN
# SETTINGS --apply --times` (Apply pressed to the editor's first repaint with the result, in a window
# over the program's own main window, offscreen) beside the engine's own time for the same fields,
# taken as `k5img op IN OUT NAME FIELDS` less `k5img convert IN OUT` of the same files (the read and
# the write); beside it the processor time of both, which the machine's load disturbs less.
# "Brightness" 37, "Sharpen", "Threshold" 50 and "Hue and Saturation" 20/60/50, on one core
# (--threads 1 for both) and on all. Medians of `runs` runs, ratios printed, and the ratio of the
# best runs beside them (the difference of two whole processes is noisy under load). Also the window's
# opening (openDialog to the window painted) and what the first binding costs in resident memory:
# the source preview's copy shares the picture's planes.
#
#   bench/opwindow.sh [build folder] [runs]        (defaults: build, 5)
#
# Goals: Apply ≤ 1.2 × the engine's time; opening ≤ 100 ms; the binding grows the resident memory by
# ≤ 2 MB and copies no plane. Everything goes to bench/results/opwindow.txt with the load before and
# after the runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
out=bench/results/opwindow.txt
k5img="$build/tools/k5img"
k5opw="$build/tools/k5opw"
[[ -x "$k5img" && -x "$k5opw" ]] || { echo "build the tools first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is missing"; exit 1; }
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

# Smooth runs and noise, so that sharpening and thresholds have something to do.
python3 - "$work/in.ppm" <<'PY'
import os, sys
w, h = 6000, 4000
noise = os.urandom(w * h * 3)
rows = []
for y in range(h):
    base = (y * 255) // (h - 1)
    table = bytes(v // 4 + base * 3 // 4 for v in range(256))
    rows.append(bytes(noise[y * w * 3:(y + 1) * w * 3]).translate(table))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    f.write(b"".join(rows))
PY

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
best() { sort -n | head -1; }
# Milliseconds of one whole run of the command.
wall_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || return 1
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.1f\n", (e - s) * 1000}'
}
# Milliseconds of processor time (user and system, every thread) of one run of the command.
cpu_ms() {
  /usr/bin/time -f "%U %S" -o "$work/cpu" "$@" >/dev/null 2>&1 || return 1
  awk '{printf "%.0f\n", ($1 + $2) * 1000}' "$work/cpu"
}
# The value of a "name value" line of k5opw's output.
field() { awk -v n="$1" '$1 == n {print $2; exit}'; }

{
  echo "Operation window Apply on a 6000 x 4000 24-bit picture, medians of $runs runs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf "%-20s %5s %10s %10s %10s %10s %8s %6s %14s %11s\n" operation cores apply_ms op_ms convert_ms engine_ms ratio goal "cpu ms ours/op" "best ratio"
  met=1
  bestMet=1
  opens=()
  rss=()
  copies=()
  # key | settings | engine name | fields
  while IFS='|' read -r key settings name fields; do
    for threads in 1 all; do
      opw_threads=() img_threads=()
      if [[ $threads == 1 ]]; then
        opw_threads=(--threads 1)
        img_threads=(--threads 1)
      fi
      apply=() ops=() converts=() cpu_ours=() cpu_engine=()
      available=1
      for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        result=$("$k5opw" "$key" "$work/in.ppm" $settings "${opw_threads[@]}" --apply --times 2>/dev/null)
        apply+=("$(field apply_ms <<<"$result")")
        opens+=("$(field open_ms <<<"$result")")
        rss+=("$(field apply_rss_kb <<<"$result")")
        copies+=("$(field copies_planes <<<"$result")")
        # shellcheck disable=SC2086
        if ! t=$(wall_ms "$k5img" op "${img_threads[@]}" "$work/in.ppm" "$work/out.ppm" "$name" $fields); then
          available=0
          break
        fi
        ops+=("$t")
        converts+=("$(wall_ms "$k5img" convert "$work/in.ppm" "$work/out.ppm")")
        # Processor time, which the machine's load disturbs less than wall-clock time: the Apply as
        # the run with it less the run without it, the engine as op less convert.
        # shellcheck disable=SC2086
        with=$(cpu_ms "$k5opw" "$key" "$work/in.ppm" $settings "${opw_threads[@]}" --apply)
        # shellcheck disable=SC2086
        without=$(cpu_ms "$k5opw" "$key" "$work/in.ppm" $settings "${opw_threads[@]}")
        cpu_ours+=("$((with - without))")
        # shellcheck disable=SC2086
        op_cpu=$(cpu_ms "$k5img" op "${img_threads[@]}" "$work/in.ppm" "$work/out.ppm" "$name" $fields)
        convert_cpu=$(cpu_ms "$k5img" convert "$work/in.ppm" "$work/out.ppm")
        cpu_engine+=("$((op_cpu - convert_cpu))")
      done
      if ((!available)); then
        printf "%-20s %5s %s\n" "$name" "$threads" "the engine has no routine for it yet (k5img op: operation not available)"
        continue
      fi
      a=$(printf '%s\n' "${apply[@]}" | median)
      o=$(printf '%s\n' "${ops[@]}" | median)
      c=$(printf '%s\n' "${converts[@]}" | median)
      co=$(printf '%s\n' "${cpu_ours[@]}" | median)
      ce=$(printf '%s\n' "${cpu_engine[@]}" | median)
      # The best of the runs, which the load of the machine only ever lengthens.
      ba=$(printf '%s\n' "${apply[@]}" | best)
      bo=$(printf '%s\n' "${ops[@]}" | best)
      bc=$(printf '%s\n' "${converts[@]}" | best)
      awk -v n="$name" -v th="$threads" -v a="$a" -v o="$o" -v c="$c" -v co="$co" -v ce="$ce" 'BEGIN {
        e = o - c; if (e < 1) e = 1
        r = a / e
        printf "%-20s %5s %10.1f %10.1f %10.1f %10.1f %8.2f %6s %14s ", n, th, a, o, c, e, r, r <= 1.2 ? "met" : "MISSED",
          sprintf("%d/%d", co, ce)
        exit !(r <= 1.2)
      }' || met=0
      awk -v a="$ba" -v o="$bo" -v c="$bc" 'BEGIN {
        e = o - c; if (e < 1) e = 1
        r = a / e
        printf "%11.2f\n", r
        exit !(r <= 1.2)
      }' || bestMet=0
    done
  done <<'CASES'
brightness|brightnessAmount=37|Brightness|37
sharpen||Sharpen|
threshold|thresholdAmount=50|Threshold|128 0
hueAndSaturation|hueAndSaturationHue=20 hueAndSaturationSaturation=60 hueAndSaturationLightness=50|Hue and Saturation|-0.600000 0.200000 0.000000
CASES
  echo "goal: Apply <= 1.2 x (k5img op - k5img convert) wherever the engine computes, medians: $( ((met)) && echo met || echo MISSED); best runs: $( ((bestMet)) && echo met || echo MISSED)"
  open=$(printf '%s\n' "${opens[@]}" | median)
  awk -v o="$open" 'BEGIN {printf "opening (openDialog to the window painted), median of every run: %.1f ms (goal <= 100 ms: %s)\n", o, o <= 100 ? "met" : "MISSED"}'
  # A copy by the binding would be made on the presentation thread before Apply returns, so every
  # run would show it; the operation's worker may already be filling its result's plane when the
  # resident size is read, which only some runs catch. The least growth is the binding's.
  least=$(printf '%s\n' "${rss[@]}" | sort -n | head -1)
  most=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  mid=$(printf '%s\n' "${rss[@]}" | median)
  copied=$(printf '%s\n' "${copies[@]}" | sort -n | tail -1)
  awk -v k="$least" -v m="$mid" -v x="$most" -v c="$copied" 'BEGIN {
    printf "first binding: resident memory grew by %d kB (median %d, most %d) while Apply bound the previews and started the run; planes copied: %s (goal <= 2048 kB and none: %s)\n",
      k, m, x, c == 0 ? "none" : "yes", (k <= 2048 && c == 0) ? "met" : "MISSED"
  }'
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out"
# The records and script methods append their own section.
bench/opwindow_record.sh "$build" "$runs" >/dev/null
