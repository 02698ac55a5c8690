#!/usr/bin/env bash
# Sets up, builds and runs every test: native, native under AddressSanitizer and UBSan, native
# under ThreadSanitizer, the 32-bit Windows DLL with its tests under wine and the 64-bit one with
# the same tests under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kalto}"
export WINEDEBUG=-all

# Every test case is a CTest entry of its own; as many run at once as there are cores (they wait
# on simulated scales, so they overlap well), at least two. Each case runs once: a case that
# fails fails the run, none is repeated until it passes.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2

run() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs"
}

run linux
# The sales fault campaign, a short run of three seeds (docs/PERFORMANCE.md: a long run's figures).
echo "== campaign"
scripts/campaign.sh 1 2 3
run sanitize
run tsan
# The chain's threaded agent and head office (and their kalto processes) under ThreadSanitizer,
# after the API suites rather than beside them: their brokers and agents would take the CPU those
# suites' short intervals need.
ctest --preset tsan-chain -j "$jobs"
run win32
run win64

# The release files: the Debian packages and both Windows zips from Release builds, then each
# installed or unpacked into an empty folder and used from there against its own simulator.
echo "== package"
scripts/package.sh -j "$jobs"
tests/package/run.sh dist

# Every fuzz target for a short fixed time (15 s each keeps the job to a few minutes); a finding
# fails the run.
echo "== fuzz"
scripts/fuzz.sh 15
