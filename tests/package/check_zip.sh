#!/usr/bin/env bash
# A Windows zip of dist/ unpacked into an empty folder and used from there alone: a C host built
# with mingw against its header and libkaltodrv.dll.a, one built by CMake through the zip's CMake
# package (find_package(kaltodrv)), and one built as MSVC builds (clang's -windows-msvc target
# and lld-link) against its kaltodrv.lib, all run under wine (wine64 for the 64-bit zip) with the
# zip's DLL against the zip's kalto-sim.exe. Prints 'N passed, N failed'.
# Usage: check_zip.sh ZIP 32|64 SOURCE_DIR NET_OFFSET
set -uo pipefail
zip=$(realpath "$1") bits=$2 source=$(cd "$3" && pwd) offset=${4:-0}
version=$(sed -n 's/^project(kaltodrv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
if [ "$bits" = 32 ]; then
  triple=i686-w64-mingw32 msvc=i686-pc-windows-msvc machine=x86 runner=wine
  export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-kalto}
  port=$((30000 + offset * 10 + 6))
else
  triple=x86_64-w64-mingw32 msvc=x86_64-pc-windows-msvc machine=x64 runner=$source/scripts/wine64.sh
  port=$((30000 + offset * 10 + 7))
fi
export WINEDEBUG=-all
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/steps.sh"

top=$work/kaltodrv-$version-win$bits
step "unzips into kaltodrv-$version-win$bits/" bash -c "cd '$work' && unzip -q '$zip' && test -d '$top'"
for f in bin/kaltodrv.dll bin/kalto.exe bin/kalto-sim.exe lib/libkaltodrv.dll.a lib/kaltodrv.lib lib/kaltodrv.def \
         lib/cmake/kaltodrv/kaltodrvConfig.cmake lib/cmake/kaltodrv/kaltodrvConfigVersion.cmake \
         include/kaltodrv.h examples/c_host.c examples/CMakeLists.txt docs/HOSTS.md README.txt; do
  step "holds $f" test -s "$top/$f"
done
# The README's list ("  bin\kalto.exe   what it is", a folder with a trailing backslash) names
# every file of the zip and only what is there; its title names the version and the width.
readme_lists_the_zip() {
  local readme listed entry name named held missing=0
  readme=$(tr -d '\r' < "$top/README.txt")
  [ "$(head -1 <<<"$readme")" = "kaltodrv $version for $bits-bit Windows" ] || { echo "title: $(head -1 <<<"$readme")"; return 1; }
  listed=$(sed -n 's/^  \([a-z]*\\[^ ]*\) .*/\1/p' <<<"$readme" | tr '\\' /)
  for entry in $listed; do
    [ -e "$top/$entry" ] || { echo "README.txt lists $entry, which the zip does not hold"; missing=1; }
  done
  held=$(cd "$top" && find . -type f ! -name README.txt | sed 's|^\./||' | sort)
  for entry in $held; do
    named=0
    for name in $listed; do
      [[ "$entry" = "$name" || ( "$name" = */ && "$entry" = "$name"* ) ]] && named=1
    done
    [ "$named" -eq 1 ] || { echo "README.txt does not name $entry"; missing=1; }
  done
  [ "$missing" -eq 0 ]
}
step "README.txt lists what the zip holds" readme_lists_the_zip
step "the DLL is $bits-bit" bash -c "file '$top/bin/kaltodrv.dll' | grep -q '$([ "$bits" = 32 ] && echo 'PE32 executable' || echo 'PE32+ executable')'"
step "mingw builds the C host against the zip" \
  "$triple-gcc" -Wall -Werror "$top/examples/c_host.c" -I"$top/include" -L"$top/lib" -lkaltodrv -o "$top/bin/c_host.exe"
# A host's own CMake build over the zip's package, cross-compiled with a toolchain file as plain as
# a host developer's; and the package refuses a build of the other width.
if [ "$bits" = 32 ]; then other_triple=x86_64-w64-mingw32 other_bits=64; else other_triple=i686-w64-mingw32 other_bits=32; fi
printf 'set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_C_COMPILER %s-gcc)\n' "$triple" > "$work/toolchain.cmake"
printf 'set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_C_COMPILER %s-gcc)\n' "$other_triple" > "$work/other-toolchain.cmake"
step "mingw builds the C host through find_package(kaltodrv)" bash -c "
  cmake -S '$top/examples' -B '$work/cm' -G Ninja -DCMAKE_TOOLCHAIN_FILE='$work/toolchain.cmake' -DCMAKE_PREFIX_PATH='$top' \
    -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build '$work/cm' >/dev/null &&
  cp '$work/cm/c_host.exe' '$top/bin/c_host_cmake.exe'"
step "the package is not taken by a $other_bits-bit build" bash -c "
  ! cmake -S '$top/examples' -B '$work/other' -G Ninja -DCMAKE_TOOLCHAIN_FILE='$work/other-toolchain.cmake' \
      -DCMAKE_PREFIX_PATH='$top' > '$work/other.log' 2>&1 &&
  grep -q 'version: $version ($bits''bit)' '$work/other.log'"
kernel32=/usr/$triple/lib/libkernel32.a
step "clang and lld-link build an MSVC-style host against kaltodrv.lib" bash -c "
  clang --target=$msvc -ffreestanding -fno-builtin -I'$top/include' -c '$source/tests/package/msvc_host.c' -o '$work/msvc_host.obj' &&
  lld-link /nologo /entry:start /subsystem:console /nodefaultlib /machine:$machine $([ "$bits" = 32 ] && echo /safeseh:no) \
    '$work/msvc_host.obj' '$top/lib/kaltodrv.lib' '$kernel32' /out:'$top/bin/msvc_host.exe'"

sales=$source/sim/demo_sales.json
count=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))))" "$sales")
(cd "$top/bin" && exec "$runner" kalto-sim.exe --udp "127.0.0.1:$port" --sales "$(winepath -w "$sales" 2>/dev/null || echo "$sales")") \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
step "the zip's kalto-sim.exe listens" bash -c "for i in \$(seq 300); do grep -q listening '$work/sim.log' && exit 0; sleep 0.1; done; cat '$work/sim.log'; exit 1"
step "kalto-sim.exe --version" bash -c "set -o pipefail; cd '$top/bin' && '$runner' kalto-sim.exe --version | tr -d '\r' | grep -x 'kalto-sim $version (Windows $bits-bit)' >/dev/null"
step "kalto.exe --version" bash -c "set -o pipefail; cd '$top/bin' && '$runner' kalto.exe --version | tr -d '\r' | grep -x 'kalto $version (Windows $bits-bit)' >/dev/null"
step "kalto.exe pings the zip's simulator" bash -c "cd '$top/bin' && '$runner' kalto.exe --udp 127.0.0.1 --port $port --retries 2 ping"
step "the mingw host uploads the sales" bash -c \
  "set -o pipefail; cd '$top/bin' && '$runner' c_host.exe '127.0.0.1:$port' none.ini | tr -d '\r' | grep '^$count sales' >/dev/null"
step "the host built through the CMake package uploads the sales" bash -c \
  "set -o pipefail; cd '$top/bin' && '$runner' c_host_cmake.exe '127.0.0.1:$port' none.ini | tr -d '\r' | grep '^$count sales' >/dev/null"
step "the MSVC-style host connects and weighs" bash -c \
  "set -o pipefail; cd '$top/bin' && KALTO_TARGET='127.0.0.1:$port' '$runner' msvc_host.exe | tr -d '\r' |
   diff - <(printf '%s\n' '$version' 'connected, weighed, disconnected')"
# The sales journal: SQLite is built into kalto.exe, and a pull with closing puts every sale the
# zip's simulator held into the journal, which `sales journal` reads back.
step "kalto.exe journals every sale of a pull with closing" bash -c "set -o pipefail; cd '$top/bin' &&
  '$runner' kalto.exe -q --udp 127.0.0.1 --port $port --retries 2 sales pull -o pulled.csv --close --journal journal.db &&
  '$runner' kalto.exe sales journal --journal journal.db | tr -d '\r' |
  python3 -c \"import json,sys; rows=[json.loads(l) for l in sys.stdin]; scales={r['Scale'] for r in rows};
print(len(rows), scales); sys.exit(0 if len(rows) == $count and scales == {'udp:127.0.0.1:$port'} else 1)\""
finish
