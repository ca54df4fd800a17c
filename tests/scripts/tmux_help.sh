#!/usr/bin/env bash
# The help pager in real terminals of 25 and 50 rows: topics, paging keys,
# switching topics, printing (to a stand-in lpr) and leaving.
set -euo pipefail
# A tmux server of its own: another tmux on the machine cannot disturb it.
tmux() { command tmux -L "vga13h-$$" "$@"; }
bindir=$(cd "$1" && pwd)
type -P tmux >/dev/null || { echo "tmux missing"; exit 1; }

work=$(mktemp -d)
session="morva-help-$$"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in lpr keeps each job as jobN.
cat > "$work/bin/lpr" <<'EOF'
#!/bin/sh
dir=$(dirname "$0")
n=$(cat "$dir/count" 2>/dev/null || echo 0)
echo $((n + 1)) > "$dir/count"
cat > "$dir/job$n"
EOF
chmod +x "$work/bin/lpr"
bar='░░░░▒▒▒▓▓▓  Use Space / Page Up & Down / Arrow Up & Down to scroll!  ▓▓▓▒▒▒░░░░'

screen() { tmux capture-pane -p -t "$session" | sed 's/ *$//'; }
fail() { echo "$1"; screen; exit 1; }
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
}

# Rows 1..H-1 must show the printed topic's lines from $1 on, row H the bar,
# and the cursor must stand at the bar's end. Waits for the screen to settle.
expect_window() {
  local top=$1 want got
  want=$(for ((r = 0; r < rows - 1; r++)); do
           i=$((top + r)); [ "$i" -lt "${#lines[@]}" ] && echo "${lines[$i]}" || echo ""
         done; echo "$bar")
  for _ in $(seq 50); do
    got=$(screen)
    [ "$got" = "$want" ] && [ "$(tmux display -p -t "$session" '#{cursor_x},#{cursor_y}')" = "78,$((rows - 1))" ] && return 0
    sleep 0.1
  done
  diff <(echo "$want") <(echo "$got") || true
  fail "window at line $top not shown ($rows rows)"
}

for rows in 25 50; do
  rm -f "$work/bin/count" "$work/bin/job"*
  tmux new-session -d -s "$session" -x 80 -y "$rows" -c "$work" \
    "env PATH='$work/bin':\"\$PATH\" VGA13H_DISPLAY=none '$bindir/morva' /?; echo \"status=\$?\"; sleep 30"
  wait_for "Press 1-6 for detailed help on MORVA features, P to print the open topic."
  screen | grep -q "^Usage: 1. MORVA <source> \[palette\]" || fail "no Usage: on the first menu line"

  tmux send-keys -t "$session" 1
  wait_for "$bar"
  # P sends the whole topic to lpr; its lines are what the window shows.
  tmux send-keys -t "$session" p
  for _ in $(seq 50); do [ -s "$work/bin/job0" ] && break; sleep 0.1; done
  mapfile -t lines < <(tr -d '\r' < "$work/bin/job0")
  [ "${lines[0]}" = "<<< Viewing/Getting info >>>" ] || fail "printed: ${lines[0]}"

  # key and the first line shown after it, for 25 and for 50 rows
  if [ "$rows" = 25 ]; then
    steps=("0" "Space 24" "Down 25" "Up 24" "End 41" "Home 0" "NPage 24" "NPage 48" "PPage 24")
  else
    steps=("0" "Space 49" "Down 49" "Up 48" "End 16" "Home 0" "NPage 49" "PPage 0")
  fi
  for step in "${steps[@]}"; do
    read -r key top <<<"$step"
    [ -n "${top:-}" ] || { top=$key; key=""; }
    [ -z "$key" ] || tmux send-keys -t "$session" "$key"
    expect_window "$top"
  done

  # Another digit: that topic at once; a short one has no bar.
  tmux send-keys -t "$session" 2
  wait_for "<<< Optimizing/Moving colors >>>"
  tmux send-keys -t "$session" 5
  wait_for "<<< Converting files >>>"
  [ "$(screen | tail -n 1)" != "$bar" ] || fail "bar under a short topic"
  screen | grep -q "MORVA PIC.PNG PIC.HEX" || fail "short topic not shown whole"

  tmux send-keys -t "$session" Escape
  wait_for "status=0"
  screen | grep -q "^MORVA, the palette fixer" || fail "no closing paragraph"
  [ ! -e "$work/bin/job1" ] || fail "printed more than asked"
  tmux kill-session -t "$session"
  echo "$rows rows: passed"
done
echo "tmux help test passed"
