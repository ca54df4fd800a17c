#!/usr/bin/env bash
# Times whole conversions in one run, A and B taking turns, and prints each
# pair's median times and the median ratio A/B:
#  - with OLD_BUILD (a build of an earlier version): the raw and LBM
#    conversions of this build against that one, to show that runs which
#    read or write no PNG, PCX, BMP or GIF file start as fast as before;
#  - /PNG against netpbm's pnmtopng and ImageMagick writing the same
#    picture, and PNG, PCX and BMP sources' /RAW against pngtopnm,
#    pcxtoppm and bmptopnm reading them.
#   bench/formats.sh [BUILD_DIR] [ROUNDS] [OLD_BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-41}"
old="${3:-}"
morva="$build/morva/morva"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cp "$root/fixtures/pics/astronaut.RAW" PIC.RAW
cp "$root/fixtures/pics/astronaut.PAL" PIC.PAL
"$morva" PIC.RAW /LBM SRC >/dev/null
"$morva" PIC.RAW /PNG SRC >/dev/null
"$morva" PIC.RAW /PCX SRC >/dev/null
"$morva" PIC.RAW /BMP SRC >/dev/null
pngtopnm SRC.PNG >PIC.PPM 2>/dev/null
printf yyyy >YES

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
  printf '%-38s A %8.2f ms   B %8.2f ms   A/B %s\n' "$1" \
    "$(awk -v n="$(median "${a[@]}")" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$(median "${b[@]}")" 'BEGIN { print n / 1e6 }')" "$(median "${r[@]}")"
}

echo "median of $rounds rounds"
if [ -n "$old" ]; then
  was="$(cd "$old" && pwd)/morva/morva"
  echo "A = this build, B = the build in $old"
  compare "/LBM of a raw picture" "'$morva' PIC.RAW /LBM OUT1 <YES" "'$was' PIC.RAW /LBM OUT2 <YES"
  compare "/RAW of an LBM file" "'$morva' SRC.LBM /RAW OUT3 <YES" "'$was' SRC.LBM /RAW OUT4 <YES"
  compare "/RAW of a raw picture" "'$morva' PIC.RAW /RAW OUT5 <YES" "'$was' PIC.RAW /RAW OUT6 <YES"
fi
echo "A = morva, B = netpbm or ImageMagick doing the same"
compare "/PNG vs pnmtopng" "'$morva' PIC.RAW /PNG OUT7 <YES" "pnmtopng PIC.PPM >OUT8.PNG"
compare "/PNG vs ImageMagick" "'$morva' PIC.RAW /PNG OUT9 <YES" "convert-im6.q16 PIC.PPM PNG8:OUT10.PNG"
compare "PNG /RAW vs pngtopnm" "'$morva' SRC.PNG /RAW OUT11 <YES" "pngtopnm SRC.PNG >OUT12.PPM"
compare "PCX /RAW vs pcxtoppm" "'$morva' SRC.PCX /RAW OUT13 <YES" "pcxtoppm SRC.PCX >OUT14.PPM"
compare "BMP /RAW vs bmptopnm" "'$morva' SRC.BMP /RAW OUT15 <YES" "bmptopnm SRC.BMP >OUT16.PPM"
