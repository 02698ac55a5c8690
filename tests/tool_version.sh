#!/usr/bin/env bash
# A tool's --version: exit 0 and one line "NAME VERSION (TARGET)" with the build's version number.
# Usage: tool_version.sh NAME VERSION PROGRAM [RUNNER]
set -euo pipefail
name=$1
version=$2
program=$3
runner=${4:-}
output=$(${runner:+"$runner"} "$program" --version | tr -d '\r')
echo "$output"
if [[ ! "$output" =~ ^"$name $version ("[^\)]+")"$ ]]; then
  echo "expected one line: $name $version (target)" >&2
  exit 1
fi
