# Helpers of the terminal tests; $session names the tmux session.

# Waits up to 10 s for a text to show in the pane; fails the test otherwise.
wait_for() {
  for _ in $(seq 100); do
    tmux capture-pane -p -t "$session" | grep -q "$1" && return 0
    sleep 0.1
  done
  echo "never saw: $1"; tmux capture-pane -p -t "$session"; exit 1
}
