#!/usr/bin/env bash
# The palette fixer in a real terminal: a replace prompt answered with a key.
set -euo pipefail
# A tmux server of its own: another tmux on the machine cannot disturb it.
tmux() { command tmux -L "vga13h-$$" "$@"; }
bindir=$1 sample=$2
source "$(dirname "$0")/lib/tmux.bash"

work=$(mktemp -d)
session="morva-prompt-$$"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$sample/SAMPLE.RAW" "$sample/SAMPLE.PAL" "$work/"
printf 'old' > "$work/OUT.RAW"

tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
  "env VGA13H_DISPLAY=none '$bindir/morva' sample.raw /RAW out.raw; echo \"status=\$?\"; sleep 30"

wait_for "OUT.RAW already exists! Replace? (Y/N)"
tmux send-keys -t "$session" y
wait_for "status=0"
screen=$(tmux capture-pane -p -t "$session")
echo "$screen"
# The prompt line was wiped and replaced by the progress lines.
grep -q "^OUT.RAW complete." <<<"$screen"
grep -q "^out.pal complete." <<<"$screen"  # a new file: the name as typed
! grep -q "Replace?" <<<"$screen"
cmp "$work/OUT.RAW" "$sample/SAMPLE.RAW"
cmp "$work/out.pal" "$sample/SAMPLE.PAL"
echo "tmux prompt test passed"
