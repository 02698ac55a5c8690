#!/usr/bin/env bash
# Formats the C and C++ sources of the checkout (tracked, and new ones not ignored) with
# clang-format in the house style of .clang-format.
#   scripts/format.sh            rewrites every source whose format differs
#   scripts/format.sh --check    changes nothing: names each source whose format differs, with the
#                                number of its lines that would change, and fails if there is one
# CLANG_FORMAT names another clang-format program (default: clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format}
check=0
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v "$formatter" >/dev/null || { echo "format.sh: $formatter not found (scripts/setup.sh installs it)" >&2; exit 2; }

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.h' '*.cpp' '*.hpp' | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "format.sh: no sources" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${sources[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  exit 0
fi

differing=0 lines=0
for f in "${sources[@]}"; do
  [ -f "$f" ] || continue
  changed=$("$formatter" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$changed" -gt 0 ]; then
    echo "$f: $changed lines differ"
    differing=$((differing + 1))
    lines=$((lines + changed))
  fi
done
if [ "$differing" -gt 0 ]; then
  echo "format.sh: $differing of ${#sources[@]} sources differ from .clang-format ($lines lines); scripts/format.sh formats them" >&2
  exit 1
fi
echo "format.sh: ${#sources[@]} sources as .clang-format has them"
