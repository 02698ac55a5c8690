#!/usr/bin/env bash
# Runs the Windows build's serial suite (or the cases its arguments select) under wine: starts a
# native kalto-sim on a new pseudo-terminal with its control channel on loopback, links a COM
# port of the wine prefix to the pseudo-terminal, runs the program with the port's name, and
# cleans up whatever happens. CTest runs it as the program's emulator, once per case; listing
# the cases needs no simulator.
# Usage: run.sh NATIVE_KALTO_SIM NET_OFFSET RUNNER TEST_PROGRAM.exe [ARGUMENTS...]
# RUNNER is wine, or scripts/wine64.sh for the 64-bit build (a 64-bit prefix of its own).
set -euo pipefail
sim=$1
offset=$2
runner=$3
program=$4
shift 4
if [ "$runner" = wine ]; then
  prefix=${WINEPREFIX:-$HOME/.wine}
  control_port=$((30000 + offset * 10))
else
  prefix=$("$runner" --prefix)
  control_port=$((30000 + offset * 10 + 5))
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then
    WINEDEBUG="${WINEDEBUG:--all}" exec "$runner" "$program" "$@"
  fi
done

if [ ! -x "$sim" ]; then
  echo "building the native simulator for the serial suite" >&2
  ( cd "$source_dir" && cmake --preset linux >/dev/null && cmake --build --preset linux --target kalto-sim >/dev/null )
fi
if [ ! -x "$sim" ]; then
  echo "no native kalto-sim at $sim" >&2
  exit 1
fi
mkdir -p "$prefix/dosdevices"

# Each checkout takes its own COM number and control port.
com="com$((50 + offset))"
control="127.0.0.1:$control_port"
log=$(mktemp)
"$sim" --serial --control "$control" >"$log" 2>&1 &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$prefix/dosdevices/$com" "$log"
}
trap cleanup EXIT

path=""
for _ in $(seq 1 300); do
  path=$(sed -n 's/^kalto-sim serial port \([^ ]*\) at.*/\1/p' "$log")
  grep -q "^kalto-sim control" "$log" && [ -n "$path" ] && break
  sleep 0.1
done
if [ -z "$path" ]; then
  echo "the simulator did not start:" >&2
  cat "$log" >&2
  exit 1
fi
ln -sfn "$path" "$prefix/dosdevices/$com"
echo "serial suite on ${com^^} -> $path, control $control"
KALTO_SERIAL_PORT="${com^^}" KALTO_SIM_CONTROL="$control" WINEDEBUG="${WINEDEBUG:--all}" timeout 280 "$runner" "$program" "$@"
