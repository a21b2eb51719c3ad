#!/usr/bin/env bash
# A new user's walk through the options on a real X server (Xvfb, no window manager), driven with
# xdotool: the welcome window greets; Help > Options... shows General; one setting is changed on each
# of the six panels, "Next >>" walking them; Save Changes; File > Quit writes the settings file; the
# next start closes the welcome window by itself after the time set, shows the stored values (an
# untouched Save Changes writes them again unchanged), and Help > Product information... opens.
#
#   tests/walks/options_walk.sh PROGRAM [SHOT_FOLDER]
#
# Skipped (exit 77) without Xvfb, xdotool or ImageMagick's import. Screenshots of each step go to
# SHOT_FOLDER (default: the current folder).
set -uo pipefail

program=$(realpath "${1:?usage: options_walk.sh PROGRAM [SHOT_FOLDER]}")
for tool in Xvfb xdotool import; do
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
  import -window root "png24:$shots/options_walk_failed.png" 2>/dev/null
  # What the program said on its way out is the only trace of a crash once the folder is gone.
  [[ -s "$root/program.log" ]] && { echo "-- the program's output:"; tail -n 40 "$root/program.log"; }
  [[ -s "$root/work/MSG.TXT" ]] && { echo "-- MSG.TXT:"; tail -n 20 "$root/work/MSG.TXT"; }
  exit 1
}

mkdir -p "$root/work" "$root/pictures"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$root/display" ]] && break; sleep 0.1; done
[[ -s "$root/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$root/display")"
export QT_QPA_PLATFORM=xcb

start() {
  (cd "$root/work" && exec "$program" >>"$root/program.log" 2>&1) &
  app_pid=$!
}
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
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
shot() { import -window root "png24:$shots/options_walk_$1.png"; }
# A menu item of the main window: its menu's title, then the item (both in the window's own area).
menu() {
  xdotool mousemove --window "$main" "$1" 8 click 1
  sleep 0.5
  xdotool mousemove --window "$main" "$2" "$3" click 1
}
help_menu=415 file_menu=22
# A point of the options window, in its own area from the top left (the panel shown fills the top
# 378 rows, the buttons lie below).
at() { xdotool mousemove --window "$options" "$1" "$2"; }
next() {
  xdotool mousemove --window "$options" 437 399 click 1
  sleep 0.3
}
setting() { grep -E "^$1 " "$root/work/options.dat" | cut -d' ' -f2-; }

start
until_true "the main window opens" has_window "^Vorn K5$"
until_true "the welcome window greets" has_window "Vorn K5 Welcome"
main=$(window_named "^Vorn K5$")
sleep 1.5
has_window "Vorn K5 Welcome" || fail "the welcome window stays while Dismiss Welcome is off"
shot 1_welcome

menu $help_menu 452 75
until_true "Help > Options... opens the options window" has_window "Vorn K5 Options"
no_window "Vorn K5 Welcome" || fail "the options window closes the welcome window"
options=$(window_named "Vorn K5 Options")
sleep 0.5
# General: Track past window edges off, a folder for images, Dismiss Welcome on after 3.
at 284 43 && xdotool click 1
at 200 193 && xdotool click --repeat 3 1 && xdotool type --delay 10 "$root/pictures"
at 26 317 && xdotool click 1
at 290 317 && xdotool click 1 && xdotool key ctrl+a && xdotool type 3
shot 2_general
next
# General2: Nearest Neighbors.
at 200 46 && xdotool click 1 && sleep 0.4 && xdotool key Up Return
next
# Help: the main tool bar on the left.
at 300 46 && xdotool click 1 && sleep 0.4 && xdotool key Down Return
next
# Import/export: high precision JPEG.
at 26 47 && xdotool click 1
next
# Database: cached icons of 70 x 70.
at 150 39 && xdotool click 1 && xdotool key Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down
next
# Undo: 32 levels at most.
at 130 83 && xdotool click --repeat 3 1 && xdotool type 32
shot 3_undo
xdotool mousemove --window "$options" 63 397 click 1
until_true "Save Changes closes the window" no_window "Vorn K5 Options"
menu $file_menu 46 215
until_true "File > Quit ends the program" ended
test -f "$root/work/options.dat" || fail "Quit writes the settings"

expect() { [[ "$(setting "$1")" == "$2" ]] || fail "$1 is \"$(setting "$1")\", not \"$2\""; }
check_all() {
  expect trackPointerPastWindow 0
  expect trackPointerPastImage 1
  expect imagesPath "$root/pictures"
  expect dismissWelcome 1
  expect dismissWelcomeTime 3
  expect interpolation nearestNeighbor
  expect toolBarMode Left
  expect allow12bitJpeg 1
  expect iconWidth 70
  expect iconHeight 70
  expect undoLevelsMax 32
}
check_all
first=$(cat "$root/work/options.dat")

# The next start: the welcome window closes itself after 3 x 0.48 s.
start
until_true "the main window opens again" has_window "^Vorn K5$"
main=$(window_named "^Vorn K5$")
until_true "the welcome window closes itself" no_window "Vorn K5 Welcome"
menu $help_menu 452 75
until_true "the options window opens again" has_window "Vorn K5 Options"
options=$(window_named "Vorn K5 Options")
sleep 0.5
shot 4_again
xdotool mousemove --window "$options" 63 397 click 1
until_true "Save Changes closes it again" no_window "Vorn K5 Options"
menu $help_menu 490 99
until_true "Help > Product information... opens" has_window "Product Information"
shot 5_product_information
menu $file_menu 46 215
until_true "Quit ends the program again" ended
check_all
[[ "$(cat "$root/work/options.dat")" == "$first" ]] || fail "the panels showed what was stored"
echo "options walk passed"
