#!/usr/bin/env bash
# Configures build/ the one way the scripts share: the demo's build is then
# the tests' build, and the second script compiles only what the first did
# not need (a changed flag would compile everything again). Warnings are
# errors, as in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DWERROR=ON >/dev/null
