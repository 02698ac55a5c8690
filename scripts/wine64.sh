#!/bin/sh
# Runs a 64-bit Windows program under wine64, in a 64-bit prefix of its own (the 32-bit suites'
# prefix is a win32 one, which cannot run 64-bit programs). Makes the prefix on first use.
#   wine64.sh PROGRAM.exe [ARGS...]     wine64.sh --prefix (prints the prefix's folder)
set -eu
export WINEPREFIX="${KALTO_WINE64_PREFIX:-$HOME/.wine-kalto64}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
if [ "${1:-}" = "--prefix" ]; then
  echo "$WINEPREFIX"
  exit 0
fi
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Test programs start in parallel: one of them makes the prefix, the others wait for it.
  mkdir -p "$(dirname "$WINEPREFIX")"
  # The registry reaches the disk when the wine server ends: wait for that before letting go.
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$0" wineboot -i; wineserver -w; } >/dev/null 2>&1' \
    "$loader" || true
fi
exec "$loader" "$@"
