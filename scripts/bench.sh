#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them all, then prints one table of figures beside
# their yardsticks. The raw results stay in build/bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
results=build/bench/results
mkdir -p "$results"
rm -f "$results"/*.json
for program in build/bench/bin/*_bench; do
  name=$(basename "$program")
  echo "bench: $name" >&2
  "$program" --benchmark_format=console --benchmark_out="$results/$name.json" --benchmark_out_format=json >&2
done
python3 bench/make_table.py "$results"/*.json
