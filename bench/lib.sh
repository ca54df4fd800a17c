# The set-up and timing that the command benchmarks share; sourced, not run.
#   bench_setup BUILD_DIR ROUNDS: sets root, build, rounds and morva, and
#   moves into a work folder that is removed at the end.
#   compare NAME 'COMMAND A' 'COMMAND B': runs A and B by turns, $rounds
#   times, and prints their median times and the median ratio A/B; the names
#   are padded to $label_width. Each pair is timed twice: started through
#   sh -c (the shell's own start is in both times, and it is a large share
#   of a short command's), then started straight from bench/pairtime.py
#   (the commands alone, redirections opened as a shell would).

bench_setup() {
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="$(cd "${1:-$root/build}" && pwd)"
  rounds="$2"
  morva="$build/morva/morva"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

label_width=36
compare() {
  local a=() b=() r=() t0 t1 t2
  for ((i = 0; i < rounds; i++)); do
    t0=$(now); sh -c "$2" </dev/null >/dev/null 2>&1 || true; t1=$(now)
    sh -c "$3" </dev/null >/dev/null 2>&1 || true; t2=$(now)
    a+=($((t1 - t0))); b+=($((t2 - t1)))
    r+=("$(awk -v x=$((t1 - t0)) -v y=$((t2 - t1)) 'BEGIN { printf "%.4f", x / y }')")
  done
  printf "%-${label_width}s A %8.2f ms   B %8.2f ms   A/B %s\n" "$1" \
    "$(awk -v n="$(median "${a[@]}")" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$(median "${b[@]}")" 'BEGIN { print n / 1e6 }')" "$(median "${r[@]}")"
  printf "%-${label_width}s %s\n" "  started directly" \
    "$(python3 "$root/bench/pairtime.py" "$rounds" "$2" "$3")"
}
