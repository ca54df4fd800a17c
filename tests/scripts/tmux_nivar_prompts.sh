#!/usr/bin/env bash
# The box cutter in a real terminal: the replace prompt and the palette
# offer of an LBM source, answered with keys, leave the screen tidy.
set -euo pipefail
# A tmux server of its own: another tmux on the machine cannot disturb it.
tmux() { command tmux -L "vga13h-$$" "$@"; }
bindir=$1
nivar=$(cd "$bindir/../nivar" && pwd)/nivar
fixtures=${FIXTURES_DIR:-$(dirname "$0")/../../fixtures}
source "$(dirname "$0")/lib/tmux.bash"
for f in lbm/astronaut.grafx2-pbm.LBM pics/astronaut.PAL; do
  [ -f "$fixtures/$f" ] || { echo "fixture missing: $fixtures/$f"; exit 1; }
done

work=$(mktemp -d)
session="nivar-prompts-$$"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$fixtures/lbm/astronaut.grafx2-pbm.LBM" "$work/PIC.LBM"
probe=$("$nivar" "$work/PIC.LBM" 2>&1 </dev/null || true)
if grep -q "not available" <<<"$probe"; then
  echo "no LBM reader in this build"; exit 77
fi
printf 'old' > "$work/OUT.BOX"
printf 'old' > "$work/OUT.PAL"

start() {
  tmux kill-session -t "$session" 2>/dev/null || true
  tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
    "clear; env VGA13H_DISPLAY=none '$nivar' PIC.LBM OUT.BOX -32 -32; echo \"status=\$?\"; sleep 30"
}

# Replace the box file, then take the palette, which exists already.
start
wait_for "OUT.BOX already exists! Replace? (Y/N)"
tmux send-keys -t "$session" y
wait_for "(A palette file by the same name exists!)"
wait_for "Do you want to create a palette file OUT.PAL? (Y/N)"
screen=$(tmux capture-pane -p -t "$session")
echo "$screen"
# The notice stands on the line below the question.
grep -A1 "^Do you want to create a palette file OUT.PAL? (Y/N)$" <<<"$screen" |
  grep -q "^(A palette file by the same name exists!)$"
tmux send-keys -t "$session" y
wait_for "status=0"
screen=$(tmux capture-pane -p -t "$session")
echo "$screen"
# The prompt lines are gone; the palette's line follows the box file's.
! grep -q "Replace?" <<<"$screen"
! grep -q "Do you want" <<<"$screen"
! grep -q "same name exists" <<<"$screen"
grep -A1 "^OUT.BOX complete.  (Containing 60 boxes á 32 x 32 pixels.)$" <<<"$screen" |
  grep -q "^OUT.PAL complete.$"
cmp "$work/OUT.PAL" "$fixtures/pics/astronaut.PAL"
[ "$(stat -c %s "$work/OUT.BOX")" = 61440 ]

# Refuse the palette: the answer stays, the notice line goes.
printf 'old' > "$work/OUT.PAL"
rm "$work/OUT.BOX"
start
wait_for "Do you want to create a palette file OUT.PAL? (Y/N)"
tmux send-keys -t "$session" n
wait_for "status=0"
screen=$(tmux capture-pane -p -t "$session")
echo "$screen"
grep -q "^Do you want to create a palette file OUT.PAL? (Y/N) N$" <<<"$screen"
! grep -q "same name exists" <<<"$screen"
[ "$(cat "$work/OUT.PAL")" = old ]
echo "tmux box cutter prompt test passed"
