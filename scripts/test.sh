#!/usr/bin/env bash
# Sets up, builds and runs every test: native, native under AddressSanitizer and UBSan, native
# under ThreadSanitizer, the 32-bit Windows DLL with its tests under wine and the 64-bit one with
# the same tests under wine64, the release files made from those builds, and the fuzz targets.
# At the end (also when a stage fails) it prints a time table: one line per stage with its
# wall-clock seconds, then the total.
#
# A stage is one line:   stage NAME COMMAND [ARGS...]
# (a shell function works as COMMAND too). A command that fails ends the run there, as any
# command under `set -e` does, and the table marks that stage FAILED.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kalto}"
export WINEDEBUG=-all

# Every test case is a CTest entry of its own. They mostly wait on simulated scales, brokers and
# wine, so three run at once per core (6 on 2 cores, at most 24). The ThreadSanitizer suites too:
# on 2 cores their 123 + 69 cases take 6 + 17 CPU seconds in 29 + 74 s one per core, so six at
# once still leave the CPU mostly idle for their short intervals. Each case runs once: a case that
# fails fails the run, none is repeated until it passes.
cores=$(nproc)
jobs=$((3 * cores))
[ "$jobs" -le 24 ] || jobs=24

configure_and_build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}
run_tests() {
  case $1 in
    win32) under_stage_wine_server "$WINEPREFIX" wine ctest --preset "$1" -j "$jobs" ;;
    win64) under_stage_wine_server "$(scripts/wine64.sh --prefix)" scripts/wine64.sh ctest --preset "$1" -j "$jobs" ;;
    *) ctest --preset "$1" -j "$jobs" ;;
  esac
}
# Runs a command (a wine stage's CTest) with one wine server for the prefix for the whole of it,
# the prefix's own processes (services, plugplay, rpcss, ...) started before it with no pipe of
# anyone's, and the server ended afterwards (also when the command failed).
#   under_stage_wine_server PREFIX RUNNER COMMAND [ARGS...]
# Without it each case program is a wine client that may start the server and those processes:
# they inherit that case's output pipe and hold it until the prefix shuts down, so CTest counts
# the case as running until the end of the stage (the first cases of a stage took 73 s on 2
# cores, holding two of its six places), and listing each program's cases waited about 2 s for
# the prefix to shut down every time. And a wine program whose server goes away right after
# taking it in ends at once with no output (with exit status 0): with the server kept, no case
# meets a server that is shutting down. The server stays 60 s after its last client (it does
# not outlive an interrupted run for long); at the end it is ended at once.
under_stage_wine_server() {
  local prefix=$1 runner=$2 rc=0
  shift 2
  WINEPREFIX=$prefix wineserver -p60 </dev/null >/dev/null 2>&1 || true
  "$runner" cmd /c exit </dev/null >/dev/null 2>&1 || true
  "$@" || rc=$?
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
  return "$rc"
}

stage setup scripts/setup.sh
# Every C and C++ source as .clang-format has it (scripts/format.sh formats them).
stage format scripts/format.sh --check
for preset in linux sanitize tsan; do
  stage "$preset build" configure_and_build "$preset"
  stage "$preset tests" run_tests "$preset"
done
# The store console's pages in headless Chromium (the linux build), apart from the suites.
stage "browser tests" run_tests browser
# The sales fault campaign, a short run of three seeds (docs/PERFORMANCE.md: a long run's figures).
stage campaign scripts/campaign.sh 1 2 3
# The chain's threaded agent and head office (and their kalto processes) under ThreadSanitizer,
# after the API suites rather than beside them: their brokers and agents would take the CPU those
# suites' short intervals need.
stage "tsan-chain tests" run_tests tsan-chain
# The chain's fault campaign, a short run with a fixed seed (docs/PERFORMANCE.md has a long one):
# kills of the broker, agents and collector, lost and unwritable outboxes, replays and forgeries;
# it fails unless every sale reached the head office once and no job ran twice, expired, forged
# or out of order.
stage "chain campaign" build/linux/bin/chain_campaign 45 1
for preset in win32 win64; do
  stage "$preset build" configure_and_build "$preset"
  stage "$preset tests" run_tests "$preset"
done

# The release files: the Debian packages from the linux build and both Windows zips from the
# win32 and win64 builds (stripped when packed), then each installed or unpacked into an empty
# folder and used from there against its own simulator.
stage package scripts/package.sh
stage "package checks" tests/package/run.sh dist

# Every fuzz target for a short fixed time (15 s each keeps the job to a few minutes); a finding
# fails the run.
stage "fuzz build" scripts/fuzz.sh --build-only
stage fuzz scripts/fuzz.sh 15
