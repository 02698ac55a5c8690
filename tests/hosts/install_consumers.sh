#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds the C host from it twice: with
# pkg-config and with the CMake package. Prints 'N passed, N failed'.
set -uo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
passed=0 failed=0
step() {
  local name=$1; shift
  if "$@" >"$prefix/log" 2>&1; then echo "ok     $name"; passed=$((passed + 1))
  else echo "FAILED $name"; cat "$prefix/log"; failed=$((failed + 1)); fi
}
step "install" cmake --install "$build" --prefix "$prefix/usr"
# lib/ or, for the prefix /usr on Debian, lib/<multiarch>/
libdir=$(dirname "$(find "$prefix/usr" -name kaltodrv.pc | head -1)")
step "pkg-config build" bash -c "PKG_CONFIG_PATH='$libdir' cc '$source/examples/hosts/c_host.c' \$(PKG_CONFIG_PATH='$libdir' pkg-config --cflags --libs kaltodrv) -o '$prefix/c_host_pc'"
step "pkg-config host runs" bash -c "LD_LIBRARY_PATH='$libdir/..' '$prefix/c_host_pc' 2>&1 | grep -q usage; test \${PIPESTATUS[0]} -eq 2"
step "CMake package build" bash -c "cmake -S '$source/examples/hosts' -B '$prefix/cm' -G Ninja -DCMAKE_PREFIX_PATH='$prefix/usr' >/dev/null && cmake --build '$prefix/cm' >/dev/null"
step "CMake package host runs" bash -c "'$prefix/cm/c_host' 2>&1 | grep -q usage; test \${PIPESTATUS[0]} -eq 2"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
