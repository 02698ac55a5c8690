#!/usr/bin/env bash
# The sales fault campaign: scripts/campaign.sh [--rounds N] SEED... (default seeds 1 2 3).
# Builds the native tree, then runs tests/campaign/ against the simulator with randomised faults
# and interrupted or killed kalto pulls; fails when any sale of the scale's ledger is lost or
# duplicated in the host's files and journal (which are then kept for a look: the path is shown).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target sales_campaign kalto >/dev/null
work="${TMPDIR:-/tmp}/kalto-sales-campaign-$$"
if build/linux/bin/sales_campaign --work "$work" "$@"; then
  rm -rf "$work"
else
  echo "campaign: lost or duplicated sales; the files are in $work" >&2
  exit 1
fi
