#!/usr/bin/env bash
# Runs the fits of two builds of the palette fixer on every fixture picture
# (true colour and indexed) against every dither palette, with and without a
# key entry, and compares the files they write: a change that must keep the
# fits' output as it was is checked against the build before it.
#   bench/fitsame.sh OLD_MORVA NEW_MORVA [SWITCH...]   (default: /FO at several strengths)
set -uo pipefail
old=$(realpath "$1") new=$(realpath "$2")
shift 2
switches=("$@")
[ ${#switches[@]} -gt 0 ] || switches=(/FO /FO:0 /FO:30 /FO:60 /FO:100)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
for f in "$root"/fixtures/truecolor/*.png; do cp "$f" .; done
for f in "$root"/fixtures/pics/*.RAW; do cp "$f" "${f%.RAW}.PAL" .; done
for f in "$root"/fixtures/dither/*.pal; do cp "$f" "D_$(basename "$f")"; done
printf '\033y' >KEYS
mkdir -p old new

# One line per run: source, palette, switch, key or none.
for s in *.png *.RAW; do
  for p in D_*.pal; do
    for sw in "${switches[@]}"; do
      for k in - /K:0; do echo "$s $p $sw $k"; done
    done
  done
done >RUNS

run() {  # BUILD DIR SOURCE PALETTE SWITCH KEY
  local out="$2/$(echo "$3-$4-$5-$6" | tr '/:' '__').png" key=()
  [ "$6" = - ] || key=("$6")
  "$1" "$3" "$4" "$5" "${key[@]}" "$out" <KEYS >/dev/null 2>&1
  echo "$?" >"$out.rc"
}
export -f run
xargs -P "$(nproc)" -L 1 bash -c 'run "$0" old "$@"' "$old" <RUNS
xargs -P "$(nproc)" -L 1 bash -c 'run "$0" new "$@"' "$new" <RUNS
runs=$(wc -l <RUNS)
files=$(ls old | grep -vc '\.rc$')
failed=$(cat old/*.rc | grep -vc '^0$')
echo "runs that failed (the same in both builds, or listed below): $failed"
if diff -rq old new >DIFF; then
  echo "same: $runs runs, $files files written by each build"
else
  echo "DIFFERENT ($(wc -l <DIFF) of $runs runs):"
  head -20 DIFF
  exit 1
fi
