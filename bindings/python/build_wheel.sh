#!/usr/bin/env bash
# Builds the Python binding's wheel (pure Python, kaltodrv-VERSION-py3-none-any.whl) into OUT_DIR
# with the system's Python tooling (pip, setuptools and wheel from Debian), offline. The package
# folder is copied first, so the source tree (or an installed, read-only copy) stays as it is.
#   build_wheel.sh OUT_DIR [PYTHON]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
python=${2:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cp -r "$here/kaltodrv" "$here/pyproject.toml" "$here/README.md" "$work/"
find "$work" -name __pycache__ -prune -exec rm -rf {} +
rm -f "$out"/kaltodrv-*.whl
PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pip wheel --quiet --no-deps --no-build-isolation --no-index --wheel-dir "$out" "$work"
ls "$out"/kaltodrv-*-py3-none-any.whl
