#!/usr/bin/env bash
# The manual pages format without a warning and are installed with the
# programs.
set -euo pipefail
bindir=$(cd "$1" && pwd)
builddir=$(dirname "$bindir")
source=$(cd "$(dirname "$0")/../.." && pwd)
command -v groff >/dev/null || { echo "groff missing"; exit 1; }

for page in morva nivar nivarp; do
  warnings=$(groff -man -ww -z -Tutf8 "$source/man/$page.1" 2>&1)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
  text=$(groff -man -Tutf8 -P-cbou "$source/man/$page.1")
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "FILE FORMATS" "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || { echo "$page.1 has no $section"; exit 1; }
  done
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$builddir" --prefix "$prefix" >/dev/null
for page in morva nivar nivarp; do
  [ -x "$prefix/bin/$page" ] || { echo "$page not installed"; exit 1; }
  cmp "$source/man/$page.1" "$prefix/share/man/man1/$page.1"
done
if command -v man >/dev/null; then
  [ "$(MANPATH="$prefix/share/man" man -w nivarp)" = "$prefix/share/man/man1/nivarp.1" ]
fi
echo "manual pages passed"
