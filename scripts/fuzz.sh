#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a fixed time, starting from its
# seed corpus in fuzz/corpus/<target>/ (never written to; new inputs go to build/fuzz/work/).
# Prints executions and time per target; exits non-zero when any target found a crash, an
# overrun, a leak or undefined behaviour (the reproducer is kept in build/fuzz/artifacts/).
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      (default 60 seconds, every target)
#   scripts/fuzz.sh --build-only                          (only the build; scripts/test.sh times it)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
[ "${1:-}" != "--build-only" ] || exit 0
seconds=${1:-60}
shift || true
work=build/fuzz/work
artifacts=build/fuzz/artifacts
mkdir -p "$work" "$artifacts"
if [ $# -gt 0 ]; then targets=("$@"); else
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
failed=0
printf '%-28s %12s %8s %s\n' target executions seconds result
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  log="$work/$t.log"
  start=$(date +%s)
  set +e
  # -rss_limit_mb keeps a run that eats memory a finding, not a stalled machine.
  "build/fuzz/bin/$t" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/$t-" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ $rc -eq 0 ]; then result=ok; else result="FAILED (exit $rc, see $log)"; failed=1; fi
  printf '%-28s %12s %8s %s\n' "$t" "${execs:-?}" "$elapsed" "$result"
  if [ $rc -ne 0 ]; then grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -5 >&2 || true; fi
done
exit $failed
