#!/usr/bin/env bash
# The Debian packages of dist/ installed into a fresh folder with dpkg --root (unpacked: their
# ldconfig scripts are for a real system), then used from there alone: the C host sample they
# ship built with pkg-config and with the CMake package, run against the kalto-sim they ship,
# kalto --version and a ping, kalto agent and hq. Prints 'N passed, N failed'.
# Usage: check_debs.sh DIST_DIR SOURCE_DIR NET_OFFSET
set -uo pipefail
dist=$(cd "$1" && pwd) source=$2 offset=${3:-0}
version=$(sed -n 's/^project(kaltodrv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
root=$(mktemp -d)
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$root" "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/steps.sh"

debs=("$dist"/libkaltodrv1_"$version"_*.deb "$dist"/libkaltodrv-dev_"$version"_*.deb "$dist"/kalto-tools_"$version"_*.deb)
step "three packages of version $version" test -f "${debs[0]}" -a -f "${debs[1]}" -a -f "${debs[2]}"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The system's own libraries (libc, libstdc++) are not in the fresh root: their dependencies are
# checked apart below.
step "dpkg --root unpacks them" dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-not-root \
  --unpack "${debs[@]}"
step "dpkg lists them with the version" bash -c "
  dpkg-query --root='$root' -W -f '\${Package} \${Version}\n' | sort > '$work/listed'
  printf 'kalto-tools $version\nlibkaltodrv-dev $version\nlibkaltodrv1 $version\n' | diff - '$work/listed'"
step "the dev package needs the runtime of its version" bash -c \
  "dpkg-deb -f '${debs[1]}' Depends | grep -qx 'libkaltodrv1 (= $version)'"
step "the tools package needs the runtime of its version" bash -c \
  "dpkg-deb -f '${debs[2]}' Depends | tr ',' '\n' | grep -qx ' *libkaltodrv1 (= $version)'"
step "the runtime's dependencies are installed on this system" bash -c \
  "dpkg-deb -f '${debs[0]}' Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | xargs dpkg-query -W >/dev/null"
# kalto agent and kalto hq (in kalto) link the broker client, SQLite and libcrypto.
step "the tools package needs the broker client, SQLite and libcrypto" bash -c "
  dpkg-deb -f '${debs[2]}' Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' > '$work/tools-depends'
  grep -qx 'libmosquitto1' '$work/tools-depends' && grep -qx 'libsqlite3-0' '$work/tools-depends' &&
  grep -qE '^libssl3(t64)?$' '$work/tools-depends'"
step "the tools package's other dependencies are installed on this system" bash -c \
  "grep -vx 'libkaltodrv1' '$work/tools-depends' | xargs dpkg-query -W >/dev/null"

libdir=$(dirname "$(find "$root/usr/lib" -name kaltodrv.pc | head -1)")/..
libdir=$(cd "$libdir" && pwd)
sample=$root/usr/share/doc/kaltodrv/examples
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
step "pkg-config gives the package's version" bash -c "test \"\$(pkg-config --modversion kaltodrv)\" = '$version'"
step "pkg-config points into the root" bash -c \
  "test \"\$(realpath \"\$(pkg-config --variable=includedir kaltodrv)\")\" = '$root/usr/include' &&
   test \"\$(realpath \"\$(pkg-config --variable=libdir kaltodrv)\")\" = '$libdir'"
step "C host builds with pkg-config" bash -c \
  "cc -Wall -Werror '$sample/c_host.c' \$(pkg-config --cflags --libs kaltodrv) -o '$work/c_host_pc'"
step "C host builds with the CMake package" bash -c \
  "cmake -S '$sample' -B '$work/cm' -G Ninja -DCMAKE_PREFIX_PATH='$root/usr' >/dev/null && cmake --build '$work/cm' >/dev/null"
# The version file: a request for the package's major version is taken, one for the next refused.
mkdir -p "$work/wants"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(wants C)\nfind_package(kaltodrv ${WANTED} REQUIRED)\n' \
  > "$work/wants/CMakeLists.txt"
package_takes() {
  rm -rf "$work/wants/build" && cmake -S "$work/wants" -B "$work/wants/build" -DWANTED="$1" -DCMAKE_PREFIX_PATH="$root/usr"
}
# Refused: found, considered and not accepted for its version (not merely missing).
package_refuses() {
  local out
  out=$(package_takes "$1" 2>&1) && return 1
  grep -q "kaltodrvConfig.cmake, version: $version" <<<"$out" || { echo "$out"; return 1; }
}
major=${version%%.*}
step "the CMake package takes a request for version $major" package_takes "$major"
step "the CMake package refuses a request for version $((major + 1))" package_refuses $((major + 1))
step "the C host loads the root's library" bash -c \
  "LD_LIBRARY_PATH='$libdir' ldd '$work/c_host_pc' | grep -q '$libdir/libkaltodrv.so.1'"

address=127.250.$offset.200
sales=$source/sim/demo_sales.json
count=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))))" "$sales")
"$root/usr/bin/kalto-sim" --udp "$address:5001" --sales "$sales" >"$work/sim.log" 2>&1 &
sim_pid=$!
step "the packaged kalto-sim listens" bash -c "for i in \$(seq 300); do grep -q listening '$work/sim.log' && exit 0; sleep 0.1; done; exit 1"
step "C host (pkg-config) uploads the sales" bash -c \
  "set -o pipefail; LD_LIBRARY_PATH='$libdir' '$work/c_host_pc' '$address' /nonexistent/kalto.ini | grep '^$count sales' >/dev/null"
step "C host (CMake package) uploads the sales" bash -c \
  "set -o pipefail; '$work/cm/c_host' '$address' /nonexistent/kalto.ini | grep '^$count sales' >/dev/null"
# The programs find the root's library as they would find /usr/lib's on a system.
export LD_LIBRARY_PATH=$libdir
step "kalto --version" bash -c "set -o pipefail; '$root/usr/bin/kalto' --version | grep -x 'kalto $version (.*)' >/dev/null"
step "kalto pings the packaged simulator" "$root/usr/bin/kalto" --udp "$address" --retries 2 ping
step "kalto agent and kalto hq answer their help" bash -c \
  "'$root/usr/bin/kalto' agent --help | grep -q -- --config && '$root/usr/bin/kalto' hq --help | grep -q collect"
step "man kalto shows the packaged manual page" bash -c \
  "set -o pipefail; MANPATH='$root/usr/share/man' man -P cat kalto 2>/dev/null | grep -q '^NAME'"
wheel=$root/usr/share/kaltodrv/bindings/python/kaltodrv-$version-py3-none-any.whl
step "the dev package ships the Python wheel of dist/" cmp "$wheel" "$dist/kaltodrv-$version-py3-none-any.whl"
# Without the library path exported above: the script finds out itself that the wheel alone
# does not find the library, then names the root's.
step "a plain user installs the packaged wheel and pulls with it from another folder" \
  env -u LD_LIBRARY_PATH python3 "$source/tests/bindings/wheel_install.py" "$wheel" "$libdir" "$root/usr/bin/kalto-sim" "127.250.$offset.201" "$version"
step "the packaged completion for bash names the commands" grep -q plu "$root/usr/share/bash-completion/completions/kalto"
step "kalto demo runs on the packaged sample files, outside the source tree" bash -c \
  "set -o pipefail; cd '$work' && '$root/usr/bin/kalto' demo 2>&1 | tail -1 | grep -qx 'The whole session succeeded.'"
finish
