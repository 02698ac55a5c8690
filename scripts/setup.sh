#!/usr/bin/env bash
# Installs what the build and the tests need from the distribution's packages. Idempotent and
# quiet: packages already present are not fetched again.
set -euo pipefail

packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev googletest libbenchmark-dev
          nlohmann-json3-dev libcli11-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
          clang libclang-rt-14-dev mono-mcs mono-runtime fpc python3-pytest python3-pip python3-setuptools
          dpkg-dev pkg-config man-db zip unzip llvm lld tshark clang-format
          mosquitto mosquitto-clients libmosquitto-dev libsqlite3-dev sqlite3 openssl libssl-dev
          postgresql libpq-dev
          libcpp-httplib-dev chromium chromium-driver python3-selenium)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# tshark's package asks whether ordinary users may capture; the tests only read captures.
if command -v debconf-set-selections >/dev/null; then
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "setup: installing ${missing[*]:-package lists}" >&2
  $sudo apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# A wine prefix of our own, made once, so the first test under wine does not pay for it.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kalto}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
fi
# The 64-bit programs' prefix (a win32 prefix cannot run them): scripts/wine64.sh makes it when
# it runs a program and finds none.
wine64="$(dirname "$0")/wine64.sh"
if [ ! -f "$("$wine64" --prefix)/system.reg" ]; then
  "$wine64" cmd /c exit >/dev/null 2>&1 || true
fi

# The console's chart library, from npm at the version of the committed lock file, into a folder
# the build embeds (tools/console/web/node_modules, not in git); again only when the lock changed.
console_web="$(dirname "$0")/../tools/console/web"
if [ ! -f "$console_web/node_modules/.package-lock.json" ] || [ "$console_web/package-lock.json" -nt "$console_web/node_modules/.package-lock.json" ]; then
  (cd "$console_web" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
fi

# SQLite's source for the Windows builds' sales journal (cmake/sqlite/node_modules, not in git),
# from npm at the version of its committed lock file; again only when the lock changed.
sqlite_source="$(dirname "$0")/../cmake/sqlite"
if [ ! -f "$sqlite_source/node_modules/.package-lock.json" ] || [ "$sqlite_source/package-lock.json" -nt "$sqlite_source/node_modules/.package-lock.json" ]; then
  (cd "$sqlite_source" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
fi
