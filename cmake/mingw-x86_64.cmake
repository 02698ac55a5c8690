# Cross build of the 64-bit Windows DLL; tests run under wine64 in a 64-bit prefix of their own.
set(KALTO_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine64.sh)
