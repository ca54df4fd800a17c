#!/usr/bin/env bash
# The picture in a real window: under a virtual X server, the window shows
# the snapshot's pixels scaled by whole factors, is drawn again when it is
# resized, and a key typed into it ends the view. Over a larger picture the
# title names the part seen as the keys move it.
# Usage: window.sh <folder of morva> <sample folder>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
bindir=$(cd "$1" && pwd)
samples=$(cd "$2" && pwd)
work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A display of its own, far above the numbers that servers started with
# -displayfd try one by one: each try replaces the socket file of the
# display tried, which turns that server's new clients away for a moment.
# The lock file names the server that won the number.
for _ in $(seq 20); do
  number=$((300 + RANDOM % 700))
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
  xvfb=$!
  export DISPLAY=":$number"
  for _ in $(seq 100); do
    kill -0 "$xvfb" 2>/dev/null || break
    if xdotool getdisplaygeometry >/dev/null 2>&1 &&
      [ "$(tr -d ' ' <"/tmp/.X$number-lock" 2>/dev/null)" = "$xvfb" ]; then
      break 2
    fi
    sleep 0.1
  done
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
[ -n "$xvfb" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
unset WAYLAND_DISPLAY VGA13H_DISPLAY
# In a sanitizer build: the X and D-Bus libraries that the window library
# loads keep some allocations to the end of the process; not ours to free.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cp "$samples/SAMPLE.RAW" "$samples/SAMPLE.PAL" "$work/"
cd "$work"

# Standard input that never ends and never brings a key: keys come from
# the window alone.
mkfifo "$work/keys"
exec 3<>"$work/keys"

# A display server under load can refuse a client for a moment: each
# call that talks to it is tried again before it counts as a failure.
again() {
  for _ in 1 2 3 4 5; do "$@" && return 0; sleep 0.2; done
  return 1
}

# Starts the plain view of a picture (SAMPLE.RAW unless named) in the
# background and waits for its window, titled MORVA unless named, and for
# the view's first wait for a key (its snapshot, in shots<n>/ for the n-th
# view).
views=0
startview() {
  views=$((views + 1))
  shots="$work/shots$views"
  VGA13H_SNAPSHOT="$shots" "$bindir/morva" "${1:-SAMPLE.RAW}" <"$work/keys" >out.txt 2>err.txt &
  program=$!
  window=""
  for _ in $(seq 300); do
    kill -0 "$program" 2>/dev/null || break
    [ -n "$window" ] ||
      window=$(xdotool search --onlyvisible --name "^${2:-MORVA}\$" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && [ -f "$shots/0001.png" ] && return 0
    sleep 0.1
  done
  local running="still runs"
  if ! kill -0 "$program" 2>/dev/null; then
    local status=0
    wait "$program" || status=$?
    running="ended with status $status"
  fi
  fail "no window or no wait for a key (window '$window'; the program $running; windows: \
$(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|'); output: $(od -c out.txt | head -3); \
errors: $(cat err.txt))"
}

# Types a key into the window; the program must end at once, with status 0.
endswithkey() {
  kill -0 "$program" 2>/dev/null || fail "program ended before a key was typed"
  again timeout 10 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
  again xdotool key "$1" || fail "$1 could not be typed"
  for _ in $(seq 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "program still runs after $1"
  local status=0
  wait "$program" || status=$?
  program=""
  [ "$status" -eq 0 ] || fail "status $status after $1 (errors: $(cat err.txt))"
}

# Takes a screenshot until it equals the expected picture (drawing may lag
# behind the window's appearance); prints the last difference in pixels.
matches() {
  local expected=$1 difference=""
  for _ in $(seq 100); do
    timeout 10 import -window "$window" shot.png 2>/dev/null || { sleep 0.1; continue; }
    difference=$(compare -metric AE shot.png "$expected" null: 2>&1 || true)
    [ "$difference" = "0" ] && return 0
    sleep 0.1
  done
  echo "$difference"
  return 1
}

startview

# 90% of the 1280x1024 screen holds 3x4 whole factors: 960x800, the rows
# a little taller than the columns are wide, as on a 4:3 monitor.
convert shots1/0001.png -sample '960x800!' expected.png
difference=$(matches expected.png) || fail "window differs from the snapshot by $difference pixels"
[ "$(identify -format %wx%h shot.png)" = 960x800 ] || fail "window is $(identify -format %wx%h shot.png)"

# Resized to 1000x700: 3x3 fits, centered on black.
again timeout 10 xdotool windowsize "$window" 1000 700 || fail "the window could not be resized"
convert -size 1000x700 xc:black \( shots1/0001.png -sample '960x600!' \) -geometry +20+50 \
  -composite expected2.png
difference=$(matches expected2.png) || fail "resized window differs by $difference pixels"

endswithkey a
[ "$(cat out.txt)" = $'\rLoading... \b\r' ] || fail "output: $(od -c out.txt)"
[ ! -s err.txt ] || fail "errors: $(cat err.txt)"
[ ! -e shots1/0002.png ] || fail "more than one wait"

# An extended key (0 and its scan code) ends the view as well.
startview
endswithkey Up

# A picture larger than the screen: the title follows the view.
convert -size 640x400 gradient:red-blue -type Palette PNG8:big.png
startview big.png "MORVA - x 0-319 of 640, y 0-199 of 400"
# Types a key and waits for the title it brings.
titleafter() {
  again timeout 10 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
  again xdotool key "$1" || fail "$1 could not be typed"
  local title=""
  for _ in $(seq 200); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    [ "$title" = "$2" ] && return 0
    sleep 0.1
  done
  fail "after $1 the title is '$title', not '$2'"
}
titleafter Right "MORVA - x 8-327 of 640, y 0-199 of 400"
titleafter End "MORVA - x 320-639 of 640, y 200-399 of 400"
titleafter Prior "MORVA - x 320-639 of 640, y 0-199 of 400"
titleafter Home "MORVA - x 0-319 of 640, y 0-199 of 400"
endswithkey a

# Used-up input reads as ESC: the view ends by itself, window or not.
timeout 20 "$bindir/morva" SAMPLE.RAW </dev/null >out.txt 2>err.txt || fail "a view with used-up input did not end with status 0"
echo "window: ok"
