#!/usr/bin/env bash
# Runs the palette fixer of two builds on the same command lines over the
# fixtures' 320x200 pictures and compares what they print, their status and
# every file they leave: a change that must keep 320x200 behaviour as it was
# is checked against the build before it.
#   bench/samebytes.sh OLD_MORVA NEW_MORVA
set -uo pipefail
old=$(realpath "$1") new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources: raw pairs, every picture format and LBM files of 320x200.
setup() {
  mkdir -p "$1"
  for p in astronaut astronaut16 astronaut64 granite horse wizard; do
    cp "$root/fixtures/pics/$p.RAW" "$1/$p.RAW"
    cp "$root/fixtures/pics/$p.PAL" "$1/$p.PAL"
  done
  cp "$root/fixtures/pics/astronaut64.PAL" "$1/GAME.PAL"
  for f in astronaut.ffmpeg.bmp astronaut.im.gif astronaut.im.pcx astronaut.pnmtopng.png \
    astronaut.im-rle.bmp astronaut.ppmtopcx.pcx; do
    cp "$root/fixtures/formats/$f" "$1/$f"
  done
  for f in astronaut.grafx2-pbm.LBM astronaut16.ppmtoilbm-map-rle.LBM granite.grafx2-ilbm.LBM; do
    cp "$root/fixtures/lbm/$f" "$1/$f"
  done
  head -c 40000 "$root/fixtures/pics/horse.RAW" >"$1/SHORT.RAW"
  cp "$root/fixtures/pics/horse.PAL" "$1/SHORT.PAL"
  for f in "$root"/fixtures/truecolor/*.png; do [ -e "$f" ] && cp "$f" "$1/"; done
}

lines=()
for s in astronaut.RAW astronaut16.RAW astronaut64.RAW granite.RAW horse.RAW wizard.RAW SHORT.RAW \
  astronaut.ffmpeg.bmp astronaut.im.gif astronaut.im.pcx astronaut.pnmtopng.png astronaut.im-rle.bmp \
  astronaut.ppmtopcx.pcx astronaut.grafx2-pbm.LBM astronaut16.ppmtoilbm-map-rle.LBM \
  granite.grafx2-ilbm.LBM; do
  for sw in /? /O /OS /OSL /OSH /OSG /OP /OPM /M:7 /R:3 /RG:5 /RP:4 /RP:40 /LBM /LBMU /PNG /PCX \
    /BMP /GIF /RAW /GPL /JASC; do
    lines+=("$s $sw" "$s $sw OUT")
  done
  lines+=("$s /O /M:3" "$s GAME.PAL /F OUT" "$s GAME.PAL /FD OUT.PNG" "$s GAME.PAL /FO:50 OUT"
    "$s GAME.PAL /FD" "$s granite.RAW /C" "$s astronaut16.RAW /CC" "$s astronaut.im.gif /CA"
    "$s /O OUT.LBM" "$s /R:2 OUT.GIF" "$s /Q")
done
for f in "$root"/fixtures/truecolor/*.png; do
  [ -e "$f" ] || continue
  b=$(basename "$f")
  lines+=("$b /O" "$b GAME.PAL /F OUT" "$b GAME.PAL /FD OUT.LBM" "$b /PNG OUT" "$b /?")
done

same=0 differ=0
for line in "${lines[@]}"; do
  rm -rf "$work/a" "$work/b"
  setup "$work/a"
  setup "$work/b"
  # shellcheck disable=SC2086
  (cd "$work/a" && printf 'yyyy' | "$old" $line /Y >"$work/a.out" 2>"$work/a.err"; echo $? >"$work/a.rc")
  # shellcheck disable=SC2086
  (cd "$work/b" && printf 'yyyy' | "$new" $line /Y >"$work/b.out" 2>"$work/b.err"; echo $? >"$work/b.rc")
  if cmp -s "$work/a.out" "$work/b.out" && cmp -s "$work/a.err" "$work/b.err" &&
    cmp -s "$work/a.rc" "$work/b.rc" && diff -r "$work/a" "$work/b" >/dev/null; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "DIFFERS: morva $line /Y"
  fi
done
echo "$same command lines alike, $differ differ"
[ "$differ" -eq 0 ]
