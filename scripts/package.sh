#!/usr/bin/env bash
# Builds the release files and writes them to dist/: the Debian packages (libkaltodrv1,
# libkaltodrv-dev, kalto-tools), the Windows zips (kaltodrv-VERSION-win32.zip and -win64.zip)
# and SHA256SUMS. Each comes from a Release build of its own preset (dist-linux, dist-win32,
# dist-win64) through cpack; the version is the project's (CMakeLists.txt).
#   scripts/package.sh [-j JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

scripts/setup.sh
shopt -s nullglob
rm -rf dist
mkdir -p dist
for preset in dist-linux dist-win32 dist-win64; do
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
(cd dist && sha256sum -- *.deb *.zip > SHA256SUMS)
echo "== dist/"
ls -l dist
