# Helpers of the terminal tests, sourced. $session names the pane's session;
# a test that sets $socket (startshell does) has a tmux server of its own.
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

t() { tmux ${socket:+-L "$socket"} "$@"; }
screen() { t capture-pane -p -t "$session"; }
value() { t display -p -t "$session" "$1"; }

# Ends the test with the reason and what the pane shows.
fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  screen >&2 || true
  exit 1
}

# Waits up to 15 s for a shell condition (a loaded machine can be slow).
waituntil() {
  for _ in $(seq 300); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to 15 s for a text to show in the pane; fails the test otherwise.
wait_for() {
  for _ in $(seq 150); do
    screen | grep -q "$1" && return 0
    sleep 0.1
  done
  echo "never saw: $1"; screen; exit 1
}

# startshell NAME SAMPLES [BASH OPTION...]: a shell with the prompt "$ " in a
# 100x30 pane of a server of its own, in a fresh work folder (the current
# one from here on) that holds the sample picture. The server and, unless
# KEEP is set, the folder go at the end.
startshell() {
  socket="vga13h-$1-$$"
  session=t
  work=$(mktemp -d)
  trap 'tmux -L "$socket" kill-server 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
  cp "$2/SAMPLE.RAW" "$2/SAMPLE.PAL" "$work/"
  cd "$work"
  shift 2
  t -f /dev/null new-session -d -s t -x 100 -y 30 -c "$work" \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u VGA13H_SNAPSHOT PS1='$ ' bash --norc --noprofile $*"
  waituntil '[ "$(screen | head -1)" = "$" ]' || fail "no shell prompt"
}
