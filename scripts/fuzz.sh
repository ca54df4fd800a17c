#!/usr/bin/env bash
# Builds the readers' fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each over its seed corpus, then fuzzes
# each on for a while (seconds per target, default 10) from a scratch copy
# of its corpus.
#   scripts/fuzz.sh [SECONDS] [READER...]     readers: lbm png pngcrc pcx bmp gif palette hex act
# (pngcrc: the PNG reader with every chunk's CRC mended before decoding)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
readers=("$@")
[ ${#readers[@]} -gt 0 ] || readers=(lbm png pngcrc pcx bmp gif palette hex act)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZ=ON -DSANITIZER=address,undefined \
  -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF -DWERROR=ON >/dev/null
targets=()
for r in "${readers[@]}"; do targets+=("${r}_fuzzer"); done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

# The sanitizer's quarantine of freed blocks (256 MB by default) counts
# toward the RSS limit, which is there for the readers' own memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for r in "${readers[@]}"; do
  fuzzer=build-fuzz/fuzz/${r}_fuzzer
  echo "== $r: replaying fuzz/corpus/$r, then fuzzing for ${seconds}s"
  "$fuzzer" fuzz/corpus/"$r"/* 2>&1 | tail -n 1
  mkdir -p "$scratch/$r"
  status=0
  "$fuzzer" -dict=fuzz/"$r".dict -max_total_time="$seconds" -rss_limit_mb=512 -max_len=16384 \
    -artifact_prefix="$scratch/$r-" -print_final_stats=1 "$scratch/$r" fuzz/corpus/"$r" \
    >"$scratch/$r.log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units' "$scratch/$r.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch/$r.log"
    exit "$status"
  fi
done
