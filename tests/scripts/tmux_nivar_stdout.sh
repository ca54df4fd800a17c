#!/usr/bin/env bash
# The box cutter with "-" as its target in a real terminal: no box bytes
# reach the screen; the run is refused before anything is read.
set -euo pipefail
# A tmux server of its own: another tmux on the machine cannot disturb it.
tmux() { command tmux -L "vga13h-$$" "$@"; }
bindir=$1
nivar=$(cd "$bindir/../nivar" && pwd)/nivar
fixtures=${FIXTURES_DIR:-$(dirname "$0")/../../fixtures}
source "$(dirname "$0")/lib/tmux.bash"
[ -f "$fixtures/pics/astronaut.RAW" ] || { echo "fixture missing"; exit 1; }

work=$(mktemp -d)
session="nivar-stdout-$$"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$fixtures/pics/astronaut.RAW" "$work/PIC.RAW"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
  "clear; '$nivar' PIC.RAW - -16 -16; echo \"status=\$?\"; sleep 30"
wait_for "status=1"
screen=$(tmux capture-pane -p -t "$session")
echo "$screen"
grep -q "^Boxes are not written to a terminal: send standard output to a file or pipe!$" \
  <<<"$screen"
! grep -q "Loading" <<<"$screen"
# Into a pipe the same line writes the boxes.
[ "$("$nivar" "$work/PIC.RAW" - -16 -16 2>/dev/null | wc -c)" = 61440 ]
echo "nivar stdout passed"
