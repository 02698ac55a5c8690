#!/usr/bin/env bash
# Writes the release files to dist/: the Debian packages (libkaltodrv1, libkaltodrv-dev,
# kalto-tools), the Windows zips (kaltodrv-VERSION-win32.zip and -win64.zip), the Python wheel
# (kaltodrv-VERSION-py3-none-any.whl) and SHA256SUMS.
# Each comes through cpack from the build the tests run on (presets linux, win32, win64: optimised,
# with little debug information, stripped when packed), so packing costs no build of its own;
# scripts/test.sh has built and tested those trees before it calls this, and a tree not built
# yet is built here first. The version is the project's (CMakeLists.txt).
#   scripts/package.sh [-j JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

scripts/setup.sh
shopt -s nullglob
rm -rf dist
mkdir -p dist
for preset in linux win32 win64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  rm -rf "build/$preset/packages"
  (cd "build/$preset" && cpack >/dev/null)
  made=("build/$preset"/packages/*.deb "build/$preset"/packages/*.zip)
  if [ ${#made[@]} -eq 0 ]; then
    echo "package.sh: $preset made no package" >&2
    exit 1
  fi
  cp "${made[@]}" dist/
done
# The Python binding's wheel (pure Python; the linux build made it).
cp build/linux/wheel/kaltodrv-*-py3-none-any.whl dist/
(cd dist && sha256sum -- *.deb *.zip *.whl > SHA256SUMS)
echo "== dist/"
ls -l dist
