#!/usr/bin/env bash
# Sets up, builds and runs one full session against the built-in simulated scale.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target kalto-demo >/dev/null
build/linux/bin/kalto-demo
