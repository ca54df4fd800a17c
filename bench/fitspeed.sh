#!/usr/bin/env bash
# Times /F as a whole command against pnmremap -nofloyd on the same picture
# and palette, in one run, the two taking turns; prints each pair's median
# times and the median ratio (the goal: at most 0.5), with the floor under
# it: the shell that starts each command, and /F without its two safe
# writes (answered N). Each pair is timed started through sh -c and
# started directly (bench/lib.sh). Sources: a true-colour
# PNG and an indexed raw picture; palettes of 64 and 256 colours; the
# preview skipped (ESC) and shown on no screen (VGA13H_DISPLAY=none), where
# a true-colour source's "before" picture is not to be made.
#   bench/fitspeed.sh [BUILD_DIR] [ROUNDS] [PICTURE]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${2:-21}"
picture="${3:-astronaut}"

cp "$root/fixtures/truecolor/$picture.png" TRUE.PNG
pngtopnm TRUE.PNG >TRUE.PPM 2>/dev/null
cp "$root/fixtures/pics/wizard.RAW" INDEXED.RAW
cp "$root/fixtures/pics/wizard.PAL" INDEXED.PAL
cp "$root/fixtures/pics/astronaut64.PAL" P64.PAL
cp "$root/fixtures/pics/astronaut.PAL" P256.PAL

# 6-bit v shows as (v << 2) | (v >> 4).
shown() { awk 'function s(v) { return v * 4 + int(v / 16) } { print s($1), s($2), s($3) }'; }
# A palette's used entries as a one-row PPM, the peer's map.
mapof() {
  od -An -v -tu1 -w3 "$1" | awk '$1 != 128' | shown |
    awk '{ line[NR] = $0 } END { print "P3"; print NR, 1; print 255; for (i = 1; i <= NR; i++) print line[i] }'
}
# The indexed picture as it shows, for the peer, in binary like TRUE.PPM.
{
  printf 'P3\n320 200\n255\n'
  od -An -v -tu1 -w3 INDEXED.PAL | shown >ENTRIES.TXT
  od -An -v -tu1 -w1 INDEXED.RAW | awk 'NR == FNR { e[NR - 1] = $0; next } { print e[$1] }' \
    ENTRIES.TXT -
} | ppmtoppm >INDEXED.PPM 2>/dev/null
mapof P64.PAL >MAP64.PPM
mapof P256.PAL >MAP256.PPM
# The view skipped or looked at, the new picture accepted, then the two
# replace questions of OUT.RAW and OUT.PAL answered (the first round
# creates them): every timed run writes both files.
printf '\033yyy' >SKIP
printf 'xxyyy' >SHOWN
printf '\033n' >NO

"$morva" INDEXED.RAW /PNG >/dev/null

# Written in place (a raw pair beside the PNG source), so that no replace
# question comes up; each command must work before it is timed.
for source in TRUE.PNG INDEXED.PNG; do
  for keys in SKIP SHOWN; do
    VGA13H_DISPLAY=none "$morva" "$source" P64.PAL /F <"$keys" >/dev/null
  done
done

# A timed run that stops short (a question left unanswered) would be timed
# without its writes: each must end with status 0, the target written anew.
for source in TRUE.PNG INDEXED.RAW; do
  for keys in SKIP SHOWN; do
    for _ in 1 2; do
      rm -f OUT.RAW
      VGA13H_DISPLAY=none "$morva" "$source" P64.PAL /F OUT.RAW <"$keys" >/dev/null ||
        { echo "morva $source /F with $keys failed" >&2; exit 1; }
      [ -s OUT.RAW ] || { echo "morva $source /F with $keys wrote no OUT.RAW" >&2; exit 1; }
    done
  done
done

echo "$picture and wizard: median of $rounds rounds; A = morva /F, B = pnmremap -nofloyd"
for colours in 64 256; do
  for keys in SKIP SHOWN; do
    compare "true colour, $colours, $keys" \
      "VGA13H_DISPLAY=none '$morva' TRUE.PNG P$colours.PAL /F OUT.RAW <$keys" \
      "pnmremap -mapfile=MAP$colours.PPM -nofloyd TRUE.PPM >F.PPM"
    compare "indexed, $colours, $keys" \
      "VGA13H_DISPLAY=none '$morva' INDEXED.RAW P$colours.PAL /F OUT.RAW <$keys" \
      "pnmremap -mapfile=MAP$colours.PPM -nofloyd INDEXED.PPM >F.PPM"
  done
done
# What no change to /F can take away: starting a command at all, and the
# run short of its writes (the fit, the reading, the process).
compare "floor: sh -c true" "true" "pnmremap -mapfile=MAP64.PPM -nofloyd INDEXED.PPM >F.PPM"
compare "floor: indexed, 64, answered N" \
  "VGA13H_DISPLAY=none '$morva' INDEXED.RAW P64.PAL /F OUT.RAW <NO" \
  "pnmremap -mapfile=MAP64.PPM -nofloyd INDEXED.PPM >F.PPM"
