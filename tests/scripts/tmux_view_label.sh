#!/usr/bin/env bash
# The part of a larger picture seen on a real terminal (tmux): the last
# line names it and follows the view as the keys move it, in the plain view
# and in the fitting preview; a 320x200 picture keeps every line a
# picture line.
# Usage: tmux_view_label.sh <folder of morva> <sample folder>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
bindir=$(cd "$1" && pwd)
samples=$(cd "$2" && pwd)
source "$(dirname "$0")/lib/tmux.bash"
command -v convert >/dev/null || { echo "ImageMagick missing"; exit 1; }
startshell view-label "$samples"
convert -size 640x400 gradient:red-blue -type Palette PNG8:big.png

lastline() { screen | tail -1 | sed 's/^ *//; s/ *$//'; }
# Sends a key and waits for the last line to read the given text.
expectlabel() {
  want=$2
  [ -z "$1" ] || t send-keys -t t "$1"
  waituntil '[ "$(lastline)" = "$want" ]' || fail "after ${1:-the start}, last line '$(lastline)', not '$want'"
}

t send-keys -t t "VGA13H_DISPLAY=terminal $bindir/morva big.png" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture"
expectlabel "" "x 0-319 of 640, y 0-199 of 400"
# The picture stays above the label.
[ "$(screen | grep -c "▀")" -eq 29 ] || fail "$(screen | grep -c "▀") picture lines in 30"
expectlabel Right "x 8-327 of 640, y 0-199 of 400"
expectlabel Down "x 8-327 of 640, y 8-207 of 400"
expectlabel End "x 320-639 of 640, y 200-399 of 400"
expectlabel Right "x 320-639 of 640, y 200-399 of 400"
expectlabel PPage "x 320-639 of 640, y 0-199 of 400"
expectlabel Home "x 0-319 of 640, y 0-199 of 400"
# Drawn again at a new size, the label still on the last line.
t resize-window -t t -x 120 -y 36
expectlabel "" "x 0-319 of 640, y 0-199 of 400"
t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left after the key"
waituntil 'screen | grep -qx "[$] *"' || fail "no prompt after the view"

# The fitting preview: SPACE shows the fitted picture at the same place.
t send-keys -t t "clear" Enter
waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no prompt after clear"
t send-keys -t t "VGA13H_DISPLAY=terminal $bindir/morva big.png SAMPLE.PAL /F fit.png" Enter
waituntil 'screen | grep -q "press any other key"' || fail "no note before the preview"
t send-keys -t t Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no preview"
expectlabel "" "x 0-319 of 640, y 0-199 of 400"
expectlabel PPage "x 0-319 of 640, y 0-199 of 400"
expectlabel NPage "x 0-319 of 640, y 200-399 of 400"
expectlabel Space "x 0-319 of 640, y 200-399 of 400"
expectlabel Left "x 0-319 of 640, y 200-399 of 400"
t send-keys -t t x
waituntil 'screen | grep -q "(Y/N)"' || fail "no accept question"
t send-keys -t t y
waituntil 'screen | grep -q "fit.png complete"' || fail "fit.png not written"

# 320x200: no label; every line of the terminal is a picture line.
t send-keys -t t "clear" Enter
waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no prompt after clear"
t send-keys -t t "VGA13H_DISPLAY=terminal $bindir/morva SAMPLE.RAW" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture"
# Drawn in one write, which the pane may show in parts: wait for the whole.
waituntil '[ "$(screen | grep -c "▀")" -eq 36 ]' || fail "$(screen | grep -c "▀") picture lines in 36"
screen | grep -q "of 320" && fail "a label for a picture that fits"
t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left"
echo "tmux_view_label: ok"
