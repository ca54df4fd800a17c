#!/usr/bin/env bash
# Pictures of every size, on demand:
#   bench/sizes.sh [BUILD_DIR] [OLD_BUILD_DIR] [ROUNDS]
# 1. 320x200 commands paired against an older build (A new, B old): the
#    median ratio shows what the change costs a screen-sized picture.
# 2. The same commands on 320x200, 1024x1024 and 4096x4096 PNG pictures
#    (S indexed, T true colour, A true colour with alpha; R raw, 320 wide):
#    time per pixel against 320x200's, and the peak memory per pixel that
#    /usr/bin/time -v reports, above the run of a 1x1 picture.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${3:-9}"
old="${2:-}"
cp "$root/fixtures/pics/astronaut.RAW" PIC.RAW
cp "$root/fixtures/pics/astronaut.PAL" PIC.PAL
cp "$root/fixtures/pics/astronaut64.PAL" GAME.PAL
cp "$root/fixtures/formats/astronaut.pnmtopng.png" PIC.PNG

if [ -n "$old" ]; then
  oldmorva="$(cd "$old" && pwd)/morva/morva"
  echo "320x200, A this build, B $old"
  for cmd in "PIC.RAW /RAW OUT" "PIC.RAW /O OUT" "PIC.RAW /PNG OUT" "PIC.RAW GAME.PAL /F OUT" \
    "PIC.PNG /O OUT.PNG"; do
    compare "$cmd" "$morva $cmd /Y" "$oldmorva $cmd /Y"
  done
fi

# The astronaut tiled over each size, its palette kept (S), the true-colour
# photo tiled likewise (T) and with alpha (A), which /F, /FD and /FO fit from
# their own colours and /O quantizes on loading, and the raw picture (R),
# 320 wide with its rows from its length: at most 8192 rows, so its larger
# sizes are as near the others' pixel counts as that allows.
cp "$root/fixtures/truecolor/astronaut.png" TRUE.PNG
for size in 1x1 320x200 1024x1024 4096x4096; do
  convert-im6.q16 PIC.PNG -write mpr:t +delete -size "$size" tile:mpr:t PNG8:"S$size.png"
  convert-im6.q16 TRUE.PNG -write mpr:t +delete -size "$size" tile:mpr:t PNG24:"T$size.png"
  convert-im6.q16 TRUE.PNG -alpha set -channel A -evaluate set 80% +channel \
    -write mpr:t +delete -size "$size" tile:mpr:t PNG32:"A$size.png"
done
for size in 320x1 320x200 320x3277 320x8192; do
  rows=${size#*x}
  for ((i = 0; i < rows; i += 200)); do cat PIC.RAW; done | head -c $((320 * rows)) >"R$size.raw"
  cp PIC.PAL "R$size.PAL"
done
sizes_of() {
  case $1 in
    R) echo 320x200 320x3277 320x8192 ;;
    *) echo 320x200 1024x1024 4096x4096 ;;
  esac
}
one_of() { [ "$1" = R ] && echo 320x1 || echo 1x1; }
extension_of() { [ "$1" = R ] && echo raw || echo png; }

# Median wall time (ns) and peak memory (kB) of one command line.
measure() {
  local times=() rss=() t0 t1
  for ((i = 0; i < rounds; i++)); do
    t0=$(now)
    /usr/bin/time -v -o time.txt sh -c "$1" </dev/null >/dev/null 2>&1 || true
    t1=$(now)
    times+=($((t1 - t0)))
    rss+=("$(awk -F: '/Maximum resident/ { print $2 + 0 }' time.txt)")
  done
  echo "$(median "${times[@]}") $(median "${rss[@]}")"
}

echo
# bytes/pixel is above the 1x1 run; "more" is the memory each pixel adds
# over the size before (what the colours' tables of the photo, a constant
# in pixels, leave out).
printf '%-24s %-10s %12s %10s %12s %8s\n' command size ns/pixel ratio bytes/pixel more
for line in "S /O OUT.png" "T /O OUT.png" "A /O OUT.png" "R /O OUT.raw" \
  "S /RP:40 OUT.png" "T /RP:40 OUT.png" "R /RP:40 OUT.raw" \
  "S GAME.PAL /F OUT.png" "T GAME.PAL /F OUT.png" "A GAME.PAL /F OUT.png" "R GAME.PAL /F OUT.raw" \
  "S GAME.PAL /FD OUT.png" "T GAME.PAL /FD OUT.png" "A GAME.PAL /FD OUT.png" \
  "R GAME.PAL /FD OUT.raw" \
  "S GAME.PAL /FO OUT.png" "T GAME.PAL /FO OUT.png" "A GAME.PAL /FO OUT.png" \
  "S GAME.PAL /FD /K:0 OUT.png" "A GAME.PAL /FD /K:0 OUT.png" \
  "S /PNG OUT" "T /PNG OUT" "A /PNG OUT" "R /PNG OUT"; do
  source=${line%% *}
  op=${line#* }
  ext=$(extension_of "$source")
  read -r _ base <<<"$(measure "$morva $source$(one_of "$source").$ext $op /Y")"
  ref=""
  last_kb=""
  last_pixels=0
  for size in $(sizes_of "$source"); do
    pixels=$((${size%x*} * ${size#*x}))
    r=$([ "$pixels" -gt 4000000 ] && echo 3 || echo "$rounds")
    saved=$rounds
    rounds=$r
    read -r ns kb <<<"$(measure "$morva $source$size.$ext $op /Y")"
    rounds=$saved
    per=$(awk -v t="$ns" -v p="$pixels" 'BEGIN { printf "%.2f", t / p }')
    [ -z "$ref" ] && ref=$per
    more=$([ -z "$last_kb" ] && echo - || awk -v k="$kb" -v l="$last_kb" -v p="$pixels" \
      -v q="$last_pixels" 'BEGIN { printf "%.2f", (k - l) * 1024 / (p - q) }')
    printf '%-24s %-10s %12s %10s %12s %8s\n' "$source $op" "$size" "$per" \
      "$(awk -v a="$per" -v b="$ref" 'BEGIN { printf "%.3f", a / b }')" \
      "$(awk -v k="$kb" -v b="$base" -v p="$pixels" 'BEGIN { printf "%.2f", (k - b) * 1024 / p }')" \
      "$more"
    last_kb=$kb
    last_pixels=$pixels
  done
done
