#!/usr/bin/env bash
# Times whole commands side by side, in one run, A and B taking turns, and
# prints each pair's median times and the median ratio A/B: the /RAW and /LBM
# conversions of one full picture against netpbm's ilbmtoppm and ppmtoilbm
# doing the same, and the reduction /RP against /R on the same files.
#   bench/commands.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-41}"
morva="$build/morva/morva"
pics="$root/fixtures/pics"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cp "$pics/astronaut.RAW" PIC.RAW
cp "$pics/astronaut.PAL" PIC.PAL
"$morva" PIC.RAW /LBM SRC >/dev/null    # our PBM, packed
cp "$root/fixtures/lbm/astronaut.ppmtoilbm-map-rle.LBM" NET.LBM
ilbmtoppm NET.LBM >PIC.PPM 2>/dev/null
printf yyyy >YES
"$morva" PIC.RAW /O OPT.RAW </dev/null >/dev/null       # 256 colors, optimized
cp "$pics/wizard.RAW" WIZ.RAW
cp "$pics/wizard.PAL" WIZ.PAL
"$morva" WIZ.RAW /O WOPT.RAW </dev/null >/dev/null      # 250 colors
printf '\033yyy' >KEEP                                  # no viewing, accepted, replaced

now() { date +%s%N; }
# compare NAME 'COMMAND A' 'COMMAND B'
compare() {
  local a=() b=() r=() t0 t1 t2
  for ((i = 0; i < rounds; i++)); do
    t0=$(now); sh -c "$2" </dev/null >/dev/null 2>&1 || true; t1=$(now)
    sh -c "$3" </dev/null >/dev/null 2>&1 || true; t2=$(now)
    a+=($((t1 - t0))); b+=($((t2 - t1)))
    r+=("$(awk -v x=$((t1 - t0)) -v y=$((t2 - t1)) 'BEGIN { printf "%.4f", x / y }')")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  printf '%-34s A %8.2f ms   B %8.2f ms   A/B %s\n' "$1" \
    "$(awk -v n="$(median "${a[@]}")" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$(median "${b[@]}")" 'BEGIN { print n / 1e6 }')" "$(median "${r[@]}")"
}

echo "median of $rounds rounds; A = morva, B = netpbm"
compare "/RAW, our PBM vs ilbmtoppm" "'$morva' SRC.LBM /RAW OUT1 <YES" "ilbmtoppm SRC.LBM >OUT1.PPM"
compare "/RAW, 8-plane ILBM vs ilbmtoppm" "'$morva' NET.LBM /RAW OUT2 <YES" "ilbmtoppm NET.LBM >OUT2.PPM"
compare "/LBM vs ppmtoilbm" "'$morva' PIC.RAW /LBM OUT3 <YES" "ppmtoilbm PIC.PPM >OUT3.LBM"

echo "median of $rounds rounds; A = /RP, B = /R"
compare "256 -> 16 colors, photo" "'$morva' OPT.RAW /RP:240 RP1.RAW <KEEP" \
  "'$morva' OPT.RAW /R:240 R1.RAW <KEEP"
compare "256 -> 64 colors, photo" "'$morva' OPT.RAW /RP:192 RP2.RAW <KEEP" \
  "'$morva' OPT.RAW /R:192 R2.RAW <KEEP"
compare "250 -> 64 colors, drawing" "'$morva' WOPT.RAW /RP:186 RP3.RAW <KEEP" \
  "'$morva' WOPT.RAW /R:186 R3.RAW <KEEP"
