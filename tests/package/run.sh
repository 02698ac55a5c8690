#!/usr/bin/env bash
# Checks what scripts/package.sh wrote: the Debian packages, both Windows zips, the Python wheel
# and SHA256SUMS.
# Usage: tests/package/run.sh [DIST_DIR] [NET_OFFSET]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
dist=${1:-$source_dir/dist}
offset=${2:-${KALTO_NET_OFFSET:-0}}
version=$(sed -n 's/^project(kaltodrv VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
result=0
echo "== SHA256SUMS"
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || result=1
test "$(wc -l < "$dist/SHA256SUMS")" -eq 6 || { echo "SHA256SUMS should list 6 files"; result=1; }
echo "== Debian packages"
bash "$here/check_debs.sh" "$dist" "$source_dir" "$offset" || result=1
for bits in 32 64; do
  echo "== kaltodrv-$version-win$bits.zip"
  bash "$here/check_zip.sh" "$dist/kaltodrv-$version-win$bits.zip" "$bits" "$source_dir" "$offset" || result=1
done
exit $result
