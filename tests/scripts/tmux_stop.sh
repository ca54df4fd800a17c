#!/usr/bin/env bash
# Stopping a view (SIGTSTP, as the shell's job control does) gives the
# terminal back to the shell: main screen, cursor shown, cooked and echoing.
# `fg` takes it again: the picture comes back and a single key, without
# Enter, ends the view.
# Usage: tmux_stop.sh <folder of morva> <sample folder>
set -euo pipefail
bindir=$(cd "$1" && pwd)
samples=$(cd "$2" && pwd)
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
work=$(mktemp -d)
socket="vga13h-stop-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  tmux -L "$socket" capture-pane -p -t t >&2 || true
  exit 1
}
t() { tmux -L "$socket" "$@"; }
screen() { t capture-pane -p -t t; }
value() { t display -p -t t "$1"; }
waitfor() {
  for _ in $(seq 100); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

cp "$samples/SAMPLE.RAW" "$samples/SAMPLE.PAL" "$work/"
cd "$work"
t -f /dev/null new-session -d -s t -x 100 -y 30 -c "$work" \
  "env -u DISPLAY -u WAYLAND_DISPLAY -u VGA13H_SNAPSHOT PS1='$ ' bash --norc --noprofile -i"
waitfor '[ "$(screen | head -1)" = "$" ]' || fail "no shell prompt"
t send-keys -t t "sh -c 'echo \$\$ >pid; exec env VGA13H_DISPLAY=terminal \"\$0\" SAMPLE.RAW' $bindir/morva" Enter
waitfor '[ "$(value "#{alternate_on}")" = 1 ] && [ -s pid ] && screen | grep -q "▀"' || fail "no picture"

kill -TSTP "$(cat pid)"
waitfor 'screen | grep -q "Stopped"' || fail "the view did not stop"
[ "$(value '#{alternate_on}')" = 0 ] || fail "the shell got the alternate screen"
[ "$(value '#{cursor_flag}')" = 1 ] || fail "the shell got a hidden cursor"
# The modes the stopped program left, read by a plain sh before bash's line
# editor could set its own.
t send-keys -t t "sh -c 'stty -a' | tr ' ' '\\n' | grep -xE -- '-?(echo|icanon)' | tr '\\n' ' '; echo" Enter
waitfor 'screen | grep -Eq "^-?icanon -?echo *$"' || fail "no modes printed"
screen | grep -q "^icanon echo *$" || fail "the shell got a raw terminal"

t send-keys -t t "clear; fg" Enter
waitfor '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture after fg"
[ "$(value '#{cursor_flag}')" = 0 ] || fail "cursor shown over the picture after fg"
t send-keys -t t x
waitfor '[ "$(value "#{alternate_on}")" = 0 ]' || fail "one key did not end the continued view (not raw?)"
t send-keys -t t "echo status=\$?" Enter
waitfor 'screen | grep -q "^status=0"' || fail "the view did not end well"
echo "tmux stop test passed"
