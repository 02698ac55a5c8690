#!/usr/bin/env bash
# Sets up, builds and runs one whole session with the kalto tool against its embedded simulated
# scale: ping, items, hotkeys, nutrition, weight, sales to demo-out/, items read back, clear.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kalto >/dev/null
build/linux/bin/kalto demo --examples examples --out demo-out
