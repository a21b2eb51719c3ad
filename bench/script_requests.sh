#!/usr/bin/env bash
# A script's requests to the presentation thread, whole process through `k5script --windows` (the
# program's own script windows offscreen), in one run:
#   - 10^4 ScriptWindow.print calls, one window and two at once, per request against a bare queued
#     call from a worker to the presentation thread and back (`k5script --windows --bare-calls`,
#     the same process kind, the same run); goal: at most 3 ×;
#   - `w = new EditorWindow; w.load(big.jpg); print(width)` on a 6000 × 4000 JPEG, net of an empty
#     script, against `djpeg -outfile /dev/null big.jpg`; goal: at most 1.2 ×. The call must end
#     when the load does: the script prints the width only once the image is there.
# Prints the ratios with their goals and the load, and keeps them in bench/results/script_requests.txt.
#
#   bench/script_requests.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/script_requests.txt
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
# shellcheck source=timing.sh
source bench/timing.sh

k5script="$build/tools/k5script"
[[ -x $k5script ]] || { echo "build first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
command -v djpeg >/dev/null || { echo "djpeg is missing"; exit 1; }

requests=10000
printf 'for (i = 0; i < %d; i = i + 1) { ScriptWindow.print(i); }\n' "$requests" >"$work/print.qzs"
: >"$work/empty.qzs"
big="$work/big.jpg"
convert-im6.q16 -size 6000x4000 plasma:fractal -quality 90 "$big"
printf 'w = new EditorWindow;\nw.load("%s");\nScriptWindow.print(w.imageKeeper().width());\n' "$big" >"$work/load.qzs"

windows=("$k5script" --windows scriptMaxLoop=-1)
# The best of $runs of the run's own time (Execute to the last end), in milliseconds.
best_run() {
  local fastest="" t
  for ((i = 0; i < runs; i++)); do
    t=$("${windows[@]}" --times "$@" 2>&1 >/dev/null | awk '/^run_ms/ {print $2}')
    [[ -n $t ]] || { echo "script_requests: no time from $*" >&2; exit 1; }
    if [[ -z $fastest ]] || awk "BEGIN { exit !($t < $fastest) }"; then fastest=$t; fi
  done
  echo "$fastest"
}
best_bare() {
  local fastest="" t
  for ((i = 0; i < runs; i++)); do
    t=$("$k5script" --windows --bare-calls "$requests" | awk '/^bare_call_us/ {print $2}')
    if [[ -z $fastest ]] || awk "BEGIN { exit !($t < $fastest) }"; then fastest=$t; fi
  done
  echo "$fastest"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
bare_us=$(best_bare)
empty_ms=$(best_run "$work/empty.qzs")
one_ms=$(best_run "$work/print.qzs")
two_ms=$(best_run "$work/print.qzs" "$work/print.qzs")
# Whole processes for the load: the script's against an empty script's, beside djpeg's.
loads=yes
if ! "${windows[@]}" "$work/load.qzs" 2>"$work/load.err" | grep -qx 6000; then
  loads="no: $(head -c 200 "$work/load.err" | tr '\n' ' ')"
fi
if [[ $loads == yes ]]; then
  load_s=$(best "${windows[@]}" "$work/load.qzs")
  empty_s=$(best "${windows[@]}" "$work/empty.qzs")
  djpeg_s=$(best djpeg -outfile /dev/null "$big")
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "Script requests through k5script --windows, best of $runs runs; load $load_before before, $load_after after; $(nproc) cores"
  echo "(a request: Execute to the run's end over the requests, net of an empty script)"
  one_us=$(awk -v m="$one_ms" -v e="$empty_ms" -v n="$requests" 'BEGIN {printf "%.2f", (m - e) * 1000 / n}')
  two_us=$(awk -v m="$two_ms" -v e="$empty_ms" -v n="$requests" 'BEGIN {printf "%.2f", (m - e) * 1000 / (2 * n)}')
  two_each_us=$(awk -v m="$two_ms" -v e="$empty_ms" -v n="$requests" 'BEGIN {printf "%.2f", (m - e) * 1000 / n}')
  echo "bare queued call to the presentation thread and back: $bare_us us"
  r1=$(ratio "$one_us" "$bare_us")
  echo "one window, $requests print requests: $one_us us a request, $r1 x bare (goal <= 3): $(verdict "$r1" 3)"
  # The two runs share the presentation thread: a request costs it the time of the run over all of them.
  r2=$(ratio "$two_us" "$bare_us")
  echo "two windows at once, $requests each: $two_us us a request ($two_each_us us between two requests of one window), $r2 x bare (goal <= 3): $(verdict "$r2" 3)"
  if [[ $loads == yes ]]; then
    net=$(awk -v a="$load_s" -v b="$empty_s" 'BEGIN {printf "%.4f", a - b}')
    r3=$(ratio "$net" "$djpeg_s")
    echo "new EditorWindow, load of a 6000 x 4000 JPEG, its width printed: ${load_s} s, empty script ${empty_s} s, net ${net} s; djpeg ${djpeg_s} s: $r3 x (goal <= 1.2): $(verdict "$r3" 1.2)"
  else
    echo "new EditorWindow and load of a 6000 x 4000 JPEG: not measured, the script failed: $loads"
  fi
} | tee "$out"
