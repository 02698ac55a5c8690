#!/usr/bin/env bash
# Sets up, builds and runs every test: native, native under AddressSanitizer and UBSan, the
# 32-bit Windows DLL with its tests under wine and the 64-bit one with the same tests under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kalto}"
export WINEDEBUG=-all

# As many test programs at once as there are cores (the suites wait on simulated scales, so they
# overlap well), at least two. A suite that fails is run once more: the timing of a few serial
# and soak tests has been seen to slip on an overloaded machine; a fault fails both runs.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2

run() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs" --repeat until-pass:2
}

run linux
run sanitize
run win32
run win64

# Every fuzz target for a short fixed time (15 s each keeps the job to a few minutes); a finding
# fails the run.
echo "== fuzz"
scripts/fuzz.sh 15
