#!/usr/bin/env bash
# The colour windows (colour_windows_bench) offscreen and on a real X server (Xvfb, no window
# manager), one after the other, with the machine's load.
#
#   bench/colour_windows.sh [BUILD_DIR] [RUNS]      (defaults: build, 31)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-31}"
bench="$(pwd)/$build/bench/colour_windows_bench"
[[ -x "$bench" ]] || { echo "colour_windows.sh: $bench is missing" >&2; exit 1; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen "$bench" "$runs" 2>/dev/null
echo
command -v Xvfb >/dev/null || { echo "(no Xvfb: the X server run is left out)"; exit 0; }
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [[ -s "$tmp/display" ]] && break; sleep 0.1; done
DISPLAY=":$(cat "$tmp/display")" QT_QPA_PLATFORM=xcb "$bench" "$runs" 2>/dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
