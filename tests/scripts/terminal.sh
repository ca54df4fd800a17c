#!/usr/bin/env bash
# The picture on a real terminal (tmux): drawn in 24-bit color in the
# alternate screen, drawn again when the terminal grows, and the screen
# given back as it was (contents, cursor, modes) after a key and after a
# signal.
# Usage: terminal.sh <folder of morva> <sample folder>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
bindir=$(cd "$1" && pwd)
samples=$(cd "$2" && pwd)
source "$(dirname "$0")/lib/tmux.bash"
startshell test "$samples"

t send-keys -t t "printf 'first line\\nsecond line\\n'" Enter
waituntil 'screen | grep -q "^second line"' || fail "printf did not run"
waituntil '[ "$(screen | sed -n 4p)" = "$" ]' || fail "no prompt after printf"
screen >before.txt
row=$(value '#{cursor_y}')   # 0-based; the prompt's row

command="VGA13H_DISPLAY=terminal $bindir/morva SAMPLE.RAW"
t send-keys -t t "$command" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture"
t capture-pane -p -e -t t >picture.txt
# The four bands of the sample: red, green and blue ramps, then grays.
for band in '38;2;[0-9]+;0;0m' '38;2;0;[0-9]+;0m' '38;2;0;0;[0-9]+m' '38;2;([0-9]+);\1;\1m'; do
  grep -Eq "$band" picture.txt || fail "no colors like $band in the picture"
done
widest() { screen | awk '{ n = gsub("▀", "&"); if (n > m) m = n } END { print m + 0 }'; }
before=$(widest)
[ "$before" -ge 60 ] && [ "$before" -le 100 ] || fail "picture $before cells wide in 100 columns"

t resize-window -t t -x 140 -y 40
waituntil '[ "$(widest)" -gt "$before" ]' || fail "picture not redrawn larger after the resize"
[ "$(widest)" -le 140 ] || fail "picture wider than the terminal"

t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left after the key"
waituntil '[ "$(screen | sed -n "$((row + 2))p")" = "$" ]' || fail "no prompt after the view"
screen >after.txt
# The text as it was, the command behind the old prompt, the loading line
# wiped and the new prompt on it.
head -n "$row" before.txt >expected.txt
echo "\$ $command" >>expected.txt
echo '$' >>expected.txt
head -n $((row + 2)) after.txt | diff expected.txt - >&2 || fail "text screen not given back"
[ "$(value '#{cursor_y}')" = $((row + 1)) ] || fail "cursor on row $(value '#{cursor_y}')"
[ "$(value '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"

# With the output in a file the picture still goes to the terminal, and
# the file holds the program's text alone.
t send-keys -t t "clear" Enter
waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no prompt after clear"
t send-keys -t t "$command >out.txt" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' || fail "no picture with the output in a file"
t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left with the output in a file"
[ "$(cat out.txt)" = $'\rLoading... \b\r' ] || fail "file holds: $(od -c out.txt)"

# A display that is named but not there: the picture comes to the terminal,
# not into a window that no one sees.
t send-keys -t t "clear" Enter
waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no prompt after clear"
t send-keys -t t "env -u VGA13H_DISPLAY -u WAYLAND_DISPLAY DISPLAY=:4093 $bindir/morva SAMPLE.RAW" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && screen | grep -q "▀"' ||
  fail "no picture in the terminal when the display named is not there"
t send-keys -t t x
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left after the fallback view"

# A signal while the picture is shown gives the terminal back as well. The
# modes are read at once by a plain sh, which (unlike an interactive bash)
# does not set them back itself.
cat >signal.sh <<'SCRIPT'
sh -c 'echo $$ >pid; exec env VGA13H_DISPLAY=terminal "$0" SAMPLE.RAW' "$1"
stty -a | tr ' ' '\n' | grep -xE -- '-?(echo|icanon)' | tr '\n' ' '; echo
SCRIPT
t send-keys -t t "clear" Enter
waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no prompt after clear"
t send-keys -t t "sh signal.sh $bindir/morva" Enter
waituntil '[ "$(value "#{alternate_on}")" = 1 ] && [ -s pid ] && screen | grep -q "▀"' || fail "no picture"
kill -TERM "$(cat pid)"
waituntil '[ "$(value "#{alternate_on}")" = 0 ]' || fail "alternate screen not left after SIGTERM"
waituntil 'screen | grep -Eq "^-?icanon -?echo *$"' || fail "no modes printed"
screen | grep -q "^icanon echo *$" || fail "terminal modes not restored"
[ "$(value '#{cursor_flag}')" = 1 ] || fail "cursor left hidden after SIGTERM"
echo "terminal: ok"
