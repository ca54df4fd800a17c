#!/usr/bin/env bash
# Builds the LBM reader's fuzz target with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs it over its seed corpus, then fuzzes on
# for a while (seconds, default 60) from a scratch copy of the corpus.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZ=ON -DSANITIZER=address,undefined \
  -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF -DWERROR=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target lbm_fuzzer
fuzzer=build-fuzz/fuzz/lbm_fuzzer

"$fuzzer" fuzz/corpus/*
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -dict=fuzz/lbm.dict -max_total_time="$seconds" -rss_limit_mb=512 -max_len=16384 \
  -artifact_prefix="$scratch/" -print_final_stats=1 "$scratch" fuzz/corpus
