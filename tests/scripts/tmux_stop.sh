#!/usr/bin/env bash
# Stopping a view (SIGTSTP, as the shell's job control does) gives the
# terminal back to the shell: main screen, cursor shown, cooked and echoing.
# `fg` takes it again: the picture comes back and a single key, without
# Enter, ends the view.
# Usage: tmux_stop.sh <folder of morva> <sample folder>
set -euo pipefail
bindir=$(cd "$1" && pwd)
samples=$(cd "$2" && pwd)
source "$(dirname "$0")/lib/tmux.bash"
startshell stop "$samples" -i

t send-keys -t t "sh -c 'echo \$\$ >pid; exec env VGA13H_DISPLAY=terminal \"\$0\" SAMPLE.RAW' $bindir/morva" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && [ -s pid ] && screen | grep -q "▀"' || fail "no picture"

kill -TSTP "$(cat pid)"
waituntil 'screen | grep -q "Stopped"' || fail "the view did not stop"
[ "$(value '#{alternate_on}')" = 0 ] || fail "the shell got the alternate screen"
[ "$(value '#{cursor_flag}')" = 1 ] || fail "the shell got a hidden cursor"
# The modes the stopped program left, read by a plain sh before bash's line
# editor could set its own.
t send-keys -t t "sh -c 'stty -a' | tr ' ' '\\n' | grep -xE -- '-?(echo|icanon)' | tr '\\n' ' '; echo" Enter
waituntil 'screen | grep -Eq "^-?icanon -?echo *$"' || fail "no modes printed"
screen | grep -q "^icanon echo *$" || fail "the shell got a raw terminal"

t send-keys -t t "clear; fg" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture after fg"
[ "$(value '#{cursor_flag}')" = 0 ] || fail "cursor shown over the picture after fg"
t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "one key did not end the continued view (not raw?)"
t send-keys -t t "echo status=\$?" Enter
waituntil 'screen | grep -q "^status=0"' || fail "the view did not end well"
echo "tmux stop test passed"
