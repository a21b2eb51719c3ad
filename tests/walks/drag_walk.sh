#!/usr/bin/env bash
# A user's walk through drag and drop on a real X server (Xvfb), driven with xdotool: two directory
# browsers, a Shift-drag of a thumbnail from one onto the other, Perform in the Batched Actions
# window, a thumbnail deleted through Confirm Delete, and a thumbnail dragged with the right button
# onto an editor whose image was modified (Cancel keeps the image, Dismiss lets the drop load).
#
#   tests/walks/drag_walk.sh PROGRAM [SHOT_FOLDER]
#
# Skipped (exit 77) without Xvfb, xdotool or ImageMagick's import. Screenshots of each step go to
# SHOT_FOLDER (default: the current folder).
set -uo pipefail

program=${1:?usage: drag_walk.sh PROGRAM [SHOT_FOLDER]}
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
shots=$(realpath "${2:-.}")

root=$(mktemp -d)
xvfb_pid=""
app_pid=""
finish() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$root"
}
trap finish EXIT
fail() {
  echo "FAILED: $*"
  import -window root "png24:$shots/drag_walk_failed.png" 2>/dev/null
  # What the program said on its way out is the only trace of a crash once the folder is gone.
  [[ -s "$root/program.log" ]] && { echo "-- the program's output:"; tail -n 40 "$root/program.log"; }
  [[ -s "$root/work/MSG.TXT" ]] && { echo "-- MSG.TXT:"; tail -n 20 "$root/work/MSG.TXT"; }
  exit 1
}

mkdir -p "$root/a" "$root/b" "$root/work"
for c in red green blue; do convert -size 120x90 "xc:$c" "$root/a/$c.jpg"; done
convert -size 120x90 xc:yellow "$root/b/yellow.jpg"
printf 'allowCanvasDrop 1\nallowCanvasDrag 1\n' >"$root/work/options"

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$root/display" ]] && break; sleep 0.1; done
[[ -s "$root/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$root/display")"
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

(cd "$root/work" && exec "$program" >"$root/program.log" 2>&1) &
app_pid=$!

# Waits until the command succeeds.
until_true() {
  local what=$1
  shift
  # Up to 30 s: a CI machine running every test at once can take that long to show a window.
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [[ -n "$(window_named "$1")" ]]; }
no_window() { [[ -z "$(window_named "$1")" ]]; }
# The colour of a screen pixel as "r,g,b".
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }
# Near the colour: JPEG leaves each channel a little off.
pixel_is() {
  local got want r g b
  got=$(pixel "$1" "$2")
  [[ -n "$got" ]] || return 1
  IFS=, read -r r g b <<<"$got"
  IFS=, read -r -a want <<<"$3"
  (( ${r} - ${want[0]} < 9 && ${want[0]} - ${r} < 9 && ${g} - ${want[1]} < 9 && ${want[1]} - ${g} < 9 &&
     ${b} - ${want[2]} < 9 && ${want[2]} - ${b} < 9 ))
}
shot() { import -window root "png24:$shots/drag_walk_$1.png"; }
# A drag with the button held, in small steps, as a hand would.
drag() {
  local button=$1 x0=$2 y0=$3 x1=$4 y1=$5 keys=${6:-}
  xdotool mousemove "$x0" "$y0"
  [[ -n "$keys" ]] && xdotool keydown "$keys"
  xdotool mousedown "$button"
  sleep 0.2
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 10)) $((y0 + (y1 - y0) * i / 10))
    sleep 0.08
  done
  sleep 0.3
  xdotool mouseup "$button"
  [[ -n "$keys" ]] && xdotool keyup "$keys"
  sleep 0.3
}
blue=0,0,255 green=0,128,0 yellow=255,255,0

until_true "the main window opens" has_window "^Vorn K5$"
main=$(window_named "^Vorn K5$")
xdotool windowmove "$main" 34 32
sleep 0.5
# The tool bar's Directory Browser button, twice: two browsers, side by side.
xdotool mousemove 186 70 click 1
until_true "a directory browser opens" has_window "Directory/File Browser"
first=$(window_named "Directory/File Browser")
xdotool windowmove "$first" 0 100
xdotool mousemove 186 70 click 1
until_true "a second directory browser opens" bash -c "[[ \$(xdotool search --onlyvisible --name 'Directory/File Browser' | wc -l) -ge 2 ]]"
second=$(xdotool search --onlyvisible --name "Directory/File Browser" | grep -v "^$first\$" | head -1)
xdotool windowmove "$second" 520 100
sleep 0.5
xdotool mousemove 190 116 click 1
xdotool type --delay 10 "$root/a"
xdotool mousemove 368 116 click 1
xdotool mousemove 710 116 click 1
xdotool type --delay 10 "$root/b"
xdotool mousemove 888 116 click 1
# Thumbnails in name order: blue, green, red on the left; yellow on the right.
until_true "the left browser shows its thumbnails" pixel_is 75 215 "$blue"
until_true "the right browser shows its thumbnail" pixel_is 595 215 "$yellow"
shot 1_browsers

# Shift-drag the selected blue thumbnail onto the other browser: a move is queued.
xdotool mousemove 75 215 click 1
sleep 0.3
drag 1 75 215 750 300 shift
until_true "the Batched Actions window opens" has_window "Batched Actions"
until_true "the right browser lists the dropped file" pixel_is 745 215 "$blue"
# The queues are saved a moment later, off the presentation thread.
until_true "move1.vfl holds the source" grep -qx "$root/a/blue.jpg" "$root/work/move1.vfl"
until_true "move3.vfl holds the target" grep -qx "$root/b/blue.jpg" "$root/work/move3.vfl"
shot 2_queued
transfer=$(window_named "Batched Actions")
# Select the line, Perform (positions in the window's own area, which the title bar is not part of).
xdotool mousemove --window "$transfer" 135 15 click 1
sleep 0.2
xdotool mousemove --window "$transfer" 58 157 click 1
until_true "Perform moves the file" test -f "$root/b/blue.jpg" -a ! -e "$root/a/blue.jpg"
until_true "the queues are saved empty" test ! -s "$root/work/move1.vfl"
shot 3_performed

# Delete the green thumbnail (now first on the left) from its pop-up menu: Selected, Delete.
until_true "the left browser shows green first" pixel_is 75 215 "$green"
xdotool mousemove 75 215 click 1
sleep 0.2
xdotool click 3
sleep 0.5
xdotool mousemove 130 339
sleep 0.5
xdotool mousemove 240 339 mousemove 257 433
sleep 0.3
xdotool click 1
until_true "the Confirm Delete window opens" has_window "Confirm Delete"
confirm=$(window_named "Confirm Delete")
shot 4_confirm_delete
xdotool mousemove --window "$confirm" 86 98 click 1
sleep 0.5
xdotool mousemove --window "$confirm" 40 215 click 1
until_true "Delete removes the file" test ! -e "$root/a/green.jpg"
test -f "$root/a/red.jpg" || fail "the other files stay"
shot 5_deleted

# An editor on the right browser's yellow file (a double click), its image modified by a turn.
xdotool mousemove 595 215 click --repeat 2 --delay 80 1
until_true "an editor opens" has_window "yellow.jpg"
editor=$(window_named "yellow.jpg")
xdotool windowmove "$editor" 560 440
sleep 0.8
xdotool mousemove 192 40 click 1
sleep 0.5
xdotool mousemove 215 175
sleep 0.5
xdotool mousemove 300 175 mousemove 430 175
sleep 0.3
xdotool click 1
sleep 1
# The red thumbnail dragged onto it with the right button: the question comes first.
drag 3 75 215 600 530
until_true "the image-modified question comes" has_window "Image Modified"
shot 6_image_modified
question=$(window_named "Image Modified")
# Its buttons: Save, Dismiss, Cancel. Cancel: the image stays.
xdotool mousemove --window "$question" 233 90 click 1
until_true "the question goes" no_window "Image Modified"
sleep 0.5
has_window "yellow.jpg" || fail "Cancel keeps the editor's image"
drag 3 75 215 600 530
until_true "the question comes again" has_window "Image Modified"
question=$(window_named "Image Modified")
# Dismiss: the dropped file loads.
xdotool mousemove --window "$question" 147 90 click 1
until_true "the dropped image loads" has_window "red.jpg"
until_true "the editor shows it" pixel_is 600 530 "254,0,0"
shot 7_dropped
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "drag walk passed"
