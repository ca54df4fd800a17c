#!/usr/bin/env bash
# Lays the tracked C++ files out by .clang-format.
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   changes nothing; prints how files differ and fails if any do
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then formatter=$candidate; break; fi
done
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "$check" -eq 0 ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi

differing=0
for f in "${files[@]}"; do
  if ! "$formatter" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - ; then
    differing=$((differing + 1))
  fi
done
if [ "$differing" -gt 0 ]; then
  echo "format.sh: $differing file(s) differ from .clang-format; run scripts/format.sh" >&2
  exit 1
fi
